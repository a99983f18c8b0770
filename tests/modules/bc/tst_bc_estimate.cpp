/*
 * Checks the arithmetic behind the BC settings panes without opening a window. Frames are written
 * as rows of numbers, turned into message lists and passed to the estimator, first for the
 * shortest time and then for the longest with time-outs and retries. Further tables cover how many
 * retries count, when a duration exceeds the period, and which clock, memory and options suit a
 * given adapter. The functions under test are called with plain values, so a case needs only a new
 * row, and the expected times can be recomputed by hand from 20 us per word.
 */
#include "modules/bc/adapter_fit.h"
#include "modules/bc/frame_time_estimate.h"
#include "tests/support/test_main.h"

#include <QVector>

using bc::AceMsg;
using bc::MsgWords;

namespace {

// One message as the test writes it: {first command, second command, bccw, gap}.
using MessageRow = QVector<int>;
using FrameRows = QVector<MessageRow>;

// Each row must have four entries, because they are read by position with no check of the length.
// The entries are int so that values such as 0xF820 can be written in braces without casts; they
// are narrowed to 16 bits here.
BcMessageList frame_of(const FrameRows& rows)
{
    BcMessageList list;
    for (const MessageRow& row : rows)
        frame_insert_message(list, list.end(),
                             AceMsg(MsgWords::from_words(quint16(row[0]), quint16(row[1])), quint16(row[2]),
                                    quint16(row[3])));
    return list;
}

constexpr int kRetry = 0x0180; // channel A with the retry bit

} // namespace

// The macro specialises a Qt template in the global namespace, so it has to stand outside the
// unnamed namespace and ahead of the first addColumn<FrameRows>().
Q_DECLARE_METATYPE(FrameRows)

class TestBcEstimate : public QObject {
    Q_OBJECT

private slots:
    // min: no time-outs, no retries; max: the configured time-out and `retries`.
    void frameTime_data()
    {
        QTest::addColumn<FrameRows>("frame");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<bool>("notUseGroupMsgs");
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        const int t18 = Conf::Timeout_18_5usec, t130 = Conf::Timeout_130usec;
        // RT 5 receives 32 words (count 0) on subaddress 1: 20 + 640 + 4 + 20, or 20 + 640 + 20 + 19.
        QTest::newRow("32 words BC to RT") << FrameRows{{0x2820, 0, 0x80, 0}} << t18 << false << 0 << 684 << 699;
        // Address 31 addresses the whole group, and receivers do not answer a group message. Only
        // the command and 32 words remain, 20 + 640 = 660, and with no answer to wait for both
        // bounds are equal.
        QTest::newRow("32 words to the group: no answer")
            << FrameRows{{0xF820, 0, 0x80, 0}} << t18 << false << 0 << 660 << 660;
        // The same command word as in the row above. With group messages off, 31 is an ordinary
        // address whose terminal answers, so the times match those of RT 5.
        QTest::newRow("address 31 as a terminal when group messages are off")
            << FrameRows{{0xF820, 0, 0x80, 0}} << t18 << true << 0 << 684 << 699;
        // Retries are asked for here, to show that they add nothing when there is no message to
        // repeat.
        QTest::newRow("empty frame") << FrameRows{} << t18 << false << 2 << 0 << 0;
        // RT 1 transmits one word: 20 + 4 + 20 + 20 = 64 (max 79); the gap replaces the first's 68.
        QTest::newRow("gap 1000 counts for the first, the last adds only itself")
            << FrameRows{{0x0C21, 0, 0x80, 1000}, {0x0C21, 0, 0x80, 1000}} << t18 << false << 0 << 1064 << 1079;
        // A gap of 10 us is shorter than the message itself, so it is not used: 64 + 4 + 64 = 132.
        // The maximum shows that rounding is done per message: 78.5 becomes 79, and 79 + 4 + 79 =
        // 162, while rounding only the total would give 161.
        QTest::newRow("short gap: message time and 4 us pause")
            << FrameRows{{0x0C21, 0, 0x80, 10}, {0x0C21, 0, 0x80, 0}} << t18 << false << 0 << 132 << 162;
        // RT 1 receives one word, retry bit set, double retry: (40 x 3) + 20 + 55.5 -> 196.
        QTest::newRow("retried message repeats words and time-out")
            << FrameRows{{0x0821, 0, kRetry, 0}} << t18 << false << 2 << 64 << 196;
        // The bit in the message permits a retry, but the number of retries comes from the
        // conditions. With 0 the result is that of one attempt.
        QTest::newRow("retry bit without retries counted")
            << FrameRows{{0x0821, 0, kRetry, 0}} << t18 << false << 0 << 64 << 79;
        // RT 3 sends 2 words to RT 2: two command words, two status words, two answers.
        QTest::newRow("RT to RT") << FrameRows{{0x1022, 0x1C42, 0x80, 0}} << t130 << false << 0 << 128 << 380;
        // One attempt without the receiver's closing status is two commands, the transmitter's
        // status and two words, 100 us. Twice that, plus four time-outs of 130 and the last status
        // of 20, gives 200 + 520 + 20 = 740.
        QTest::newRow("RT to RT retried: both answers repeated once")
            << FrameRows{{0x1022, 0x1C42, kRetry, 0}} << t130 << false << 1 << 128 << 740;
        // Broadcast RT to RT: the receivers do not answer, the transmitter does.
        QTest::newRow("RT to RT to the group") << FrameRows{{0xF822, 0x1C42, 0x80, 0}} << t18 << false << 0 << 104
                                               << 119;
        // Subaddress 0 marks a mode command, and its low five bits are a code and not a word
        // count. 0x0811 carries code 17 with one data word; read as a count, it would add 17 words
        // of 20 us.
        QTest::newRow("mode command with a word from the controller")
            << FrameRows{{0x0811, 0, 0x80, 0}} << t18 << false << 0 << 64 << 79;
        QTest::newRow("mode command with a word from the terminal")
            << FrameRows{{0x0C10, 0, 0x80, 0}} << t18 << false << 0 << 64 << 79;
        // Code 1 has no data word: 20 + 4 + 20 = 44, or 20 + 18.5 + 20 = 58.5, rounded to 59.
        QTest::newRow("mode command without data") << FrameRows{{0x0C01, 0, 0x80, 0}} << t18 << false << 0 << 44 << 59;
        // The command and its one data word take 40 us, and the group sends no status back.
        QTest::newRow("mode command to the group: no answer")
            << FrameRows{{0xF811, 0, 0x80, 0}} << t18 << false << 0 << 40 << 40;
    }
    void frameTime()
    {
        QFETCH(FrameRows, frame);
        QFETCH(int, timeout);
        QFETCH(bool, notUseGroupMsgs);
        QFETCH(int, retries);
        const BcMessageList messages = frame_of(frame);
        bc::EstimateConditions conditions;
        conditions.timeout = Conf::Timeout(timeout);
        conditions.notUseGroupMsgs = notUseGroupMsgs;
        // The minimum is taken first, while withTimeouts and retries still have their default
        // values. The same object is then extended for the maximum, so the two calls cannot be
        // swapped.
        QTEST(int(bc::estimate_frame_time(messages, conditions)), "min");
        conditions.withTimeouts = true;
        conditions.retries = unsigned(retries);
        QTEST(int(bc::estimate_frame_time(messages, conditions)), "max");
    }

    // The time-out is counted in ns and rounded half up: one RT 1 transmit word is 60 + T.
    void responseTimeout_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("max");
        QTest::newRow("18.5") << int(Conf::Timeout_18_5usec) << 79;
        QTest::newRow("22.5") << int(Conf::Timeout_22_5usec) << 83;
        QTest::newRow("50.5") << int(Conf::Timeout_50_5usec) << 111;
        QTest::newRow("130") << int(Conf::Timeout_130usec) << 190;
        // A value outside the known time-outs is not refused but counted as 18.5 us, so the window
        // can still show an estimate.
        QTest::newRow("other value as 18.5") << 0x100 << 79;
    }
    void responseTimeout()
    {
        QFETCH(int, timeout);
        bc::EstimateConditions conditions;
        conditions.timeout = Conf::Timeout(timeout);
        conditions.withTimeouts = true;
        QTEST(int(bc::estimate_frame_time(frame_of({{0x0C21, 0, 0x80, 0}}), conditions)), "max");
    }

    void retries_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("retryEnable");
        QTest::addColumn<bool>("doubleRetry");
        QTest::addColumn<int>("retries");
        QTest::newRow("not asked") << false << true << true << 0;
        // Double retry only extends a retry that is enabled; on its own it counts as none.
        QTest::newRow("retry off, double on") << true << false << true << 0;
        QTest::newRow("retry") << true << true << false << 1;
        QTest::newRow("double retry") << true << true << true << 2;
    }
    void retries()
    {
        QFETCH(bool, asked);
        QFETCH(bool, retryEnable);
        QFETCH(bool, doubleRetry);
        QTEST(int(bc::estimate_retries(asked, retryEnable, doubleRetry)), "retries");
    }

    // The period is in units of 100 us; a single frame never warns.
    void periodWarning_data()
    {
        QTest::addColumn<bool>("repeats");
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("red");
        QTest::newRow("684 us over 600") << true << "6" << 684 << true;
        QTest::newRow("684 us within 700") << true << "7" << 684 << false;
        // The comparison is strict: a frame that exactly fills its period, 7 x 100 = 700 us, is
        // not over it.
        QTest::newRow("exactly the period") << true << "7" << 700 << false;
        QTest::newRow("single frame") << false << "1" << 684 << false;
        // Text that is not a number gives the frame no time at all, so even 1 us counts as too
        // long.
        QTest::newRow("period not a number") << true << "x" << 1 << true;
        QTest::newRow("empty frame") << true << "1" << 0 << false;
    }
    void periodWarning()
    {
        QFETCH(bool, repeats);
        QFETCH(QString, period);
        QFETCH(int, duration);
        QTEST(bc::frame_exceeds_period(repeats, period, unsigned(duration)), "red");
    }

    // Only 16 and 12 MHz can be chosen; the configured clock stays when offered, else the
    // first offered of 16, 12 replaces it; with none offered it stays.
    void clocks_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("configured");
        QTest::addColumn<bool>("can16");
        QTest::addColumn<bool>("can12");
        QTest::addColumn<int>("freq");
        // The rows show the mask's layout: bit 0 is 16 MHz, bit 1 is 12, bit 2 is 24 and bit 3 is
        // 48.
        const int f16 = Conf::Freq16MHz, f12 = Conf::Freq12MHz, f24 = Conf::Freq24MHz, f48 = Conf::Freq48MHz;
        QTest::newRow("only 12 MHz, 16 configured") << 0x2 << f16 << false << true << f12;
        QTest::newRow("only 16 MHz, 12 configured") << 0x1 << f12 << true << false << f16;
        QTest::newRow("all, 12 kept") << 0xF << f12 << true << true << f12;
        QTest::newRow("all, 24 configured") << 0xF << f24 << true << true << f16;
        // 0xA has the bits for 12 and 48 MHz. 48 is configured and present in the mask, yet it
        // cannot be chosen; 16 is absent, so 12 is taken.
        QTest::newRow("12 and 48, 48 configured") << 0xA << f48 << false << true << f12;
        QTest::newRow("none offered: kept") << 0x0 << f12 << false << false << f12;
        // 24 MHz is the only bit set and cannot be chosen, so this counts as nothing offered and
        // the configured 16 stays, although it is not available either.
        QTest::newRow("only 24 offered: kept") << 0x4 << f16 << false << false << f16;
    }
    void clocks()
    {
        QFETCH(int, mask);
        QFETCH(int, configured);
        bc::AdapterCapabilities adapter;
        adapter.freqMask = mask;
        adapter.ramOnChipWords = 4096;
        const bc::AdapterFit fit = bc::fit_to_adapter(adapter, Conf::Freq(configured));
        // The availability table is indexed by the Conf::Freq value itself, so the enumerators'
        // numbers matter to it.
        QTEST(fit.clockAvailable[Conf::Freq16MHz], "can16");
        QTEST(fit.clockAvailable[Conf::Freq12MHz], "can12");
        QVERIFY(!fit.clockAvailable[Conf::Freq24MHz] && !fit.clockAvailable[Conf::Freq48MHz]);
        QTEST(int(fit.freq), "freq");
    }

    void memoriesOptionsPower_data()
    {
        QTest::addColumn<int>("chip");
        QTest::addColumn<int>("board");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<bool>("chipUsable");
        QTest::addColumn<bool>("boardUsable");
        QTest::addColumn<bool>("toBoard");
        QTest::addColumn<bool>("fullOptions");
        QTest::addColumn<bool>("power");
        // Of the types tried here, only 0x1101 gets the full options.
        QTest::newRow("1101 on-chip only") << 4096 << 0 << 0x1101 << false << true << false << false << true << false;
        // The move to board memory needs both conditions: nothing on the chip and something on the
        // board. With both memories present, or with neither, as in the next two rows, the
        // location is left alone.
        QTest::newRow("no on-chip RAM") << 0 << 65536 << 0x2604 << false << false << true << true << false << false;
        QTest::newRow("both memories") << 4096 << 65536 << 0x2614 << false << true << true << false << false << false;
        QTest::newRow("no memory at all") << 0 << 0 << 0x2614 << false << false << false << false << false << false;
        // Power control follows the usb flag, which is passed separately from the type number.
        QTest::newRow("USB") << 4096 << 0 << 0x2620 << true << true << false << false << false << true;
    }
    void memoriesOptionsPower()
    {
        QFETCH(int, chip);
        QFETCH(int, board);
        QFETCH(int, type);
        QFETCH(bool, usb);
        bc::AdapterCapabilities adapter;
        // The clock is kept out of the question: 16 MHz is offered and configured, so only memory,
        // type and bus differ between the rows.
        adapter.freqMask = 0x1;
        adapter.ramOnChipWords = uint32_t(chip);
        adapter.ramOnBoardWords = uint32_t(board);
        adapter.typeId = type;
        adapter.usb = usb;
        const bc::AdapterFit fit = bc::fit_to_adapter(adapter, Conf::Freq16MHz);
        QTEST(fit.chipRamUsable, "chipUsable");
        QTEST(fit.boardRamUsable, "boardUsable");
        QTEST(fit.moveToBoardRam, "toBoard");
        QTEST(fit.fullOptions, "fullOptions");
        QTEST(fit.powerControl, "power");
    }
};

TAVRIN_TEST_MAIN(TestBcEstimate)
#include "tst_bc_estimate.moc"

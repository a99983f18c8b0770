// A terminal's and a monitor's records against the data words the emulated bus carried. A
// terminal's record shows its message's words, or it carries the superseded mark: the watcher
// reads an entry's data from the buffer as it is at the read, and is held (as the system takes a
// thread off the processor) while a later message writes that buffer, in the next poll's
// messages. A monitor's record shows its message's words: one whose words its data ring wrote
// over before they were read is lost, the next record marked.
#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/shared/trace/watched_bus.h"
#include "tests/support/test_main.h"

#include <QtTest>

#include <vector>

using namespace fixture;

namespace {

constexpr int kTerminal = 5;
constexpr int kFirstWords[] = {0x1111, 0x2222, 0x3333};
constexpr int kLaterWords[] = {0xAAAA, 0xBBBB, 0xCCCC};
constexpr uint16_t kModeCodeWithData = 20; // "selected transmitter shutdown": no effect on the timer

// What writes again the buffer of the message the watcher is held before reading.
enum Rewriter { kSameSubaddress, kSharedBroadcast, kModeCode, kOtherSubaddress };

void addReceive(const Bc& bc, int rt, int sa, const int (&words)[3], int gap)
{
    addMessage(bc, rt == 31 ? 9 : 1, rt, sa, 0, 3, {ushort(words[0]), ushort(words[1]), ushort(words[2])}, gap);
}

void addModeCodeWithData(const Bc& bc, uint16_t word, int gap)
{
    msp_Message record{};
    if (msp_FormatMessage(&record, 5, kTerminal, 0, kModeCodeWithData, word, 1, nullptr, kChannelA) != 0)
        qFatal("mode command not formatted");
    const int msg = msp_CreateMessage(bc.handle, &record);
    if (msg == 0 || msp_AddMessage(bc.frame, msg, ushort(gap)) != 0)
        qFatal("mode command not added");
}

// Sent once: a receive to subaddress 4 (read by a poll of its own), then 1 ms later a receive to
// subaddress 3, the message under test (a receive to subaddress 1 or the mode command), a
// transmit from subaddress 2 (no buffer written) and, about 600 us later, `rewriter`; then
// `transmits` more transmits from subaddress 2, one after the other.
Bc frameWithALateRewrite(Rewriter rewriter, int transmits = 0)
{
    const Bc bc = openBc(5 + transmits);
    addReceive(bc, kTerminal, 4, kFirstWords, 1000);
    addReceive(bc, kTerminal, 3, kFirstWords, 150);
    if (rewriter == kModeCode)
        addModeCodeWithData(bc, 0x1111, 150);
    else
        addReceive(bc, kTerminal, 1, kFirstWords, 150);
    addMessage(bc, 2, kTerminal, 2, 0, 1, {}, 600);
    switch (rewriter) {
    case kSameSubaddress: addReceive(bc, kTerminal, 1, kLaterWords, 0); break;
    case kSharedBroadcast: addReceive(bc, 31, 1, kLaterWords, 0); break;
    case kModeCode: addModeCodeWithData(bc, 0xAAAA, 0); break;
    case kOtherSubaddress: addReceive(bc, kTerminal, 6, kLaterWords, 0); break;
    }
    for (int k = 0; k < transmits; ++k)
        addMessage(bc, 2, kTerminal, 2, 0, 1, {}, 0);
    return bc;
}

// The data words of a message as the bus carried them: after the command word of a receive,
// after the status word of a transmit.
std::vector<uint16_t> carriedData(const vx3emu_bus_item& item, int count)
{
    const bool transmit = (item.words[0] & 0x400) != 0;
    std::vector<uint16_t> words;
    for (int i = 0; i < count; ++i)
        words.push_back(item.words[(transmit ? 2 : 1) + i]);
    return words;
}

std::vector<uint16_t> recordedData(const trace::Message& m)
{
    return std::vector<uint16_t>(m.data, m.data + m.dataWordCount());
}

// The terminal's adapter open with the register cache as the terminal's module uses it: on a
// USB adapter, active and updating by itself.
struct TerminalAdapter {
    mko::core::CoreDevice core;
    std::unique_ptr<DeviceCash> cash;
    Rt rt;

    explicit TerminalAdapter(int device) : core(device)
    {
        if (!core.open(0))
            qFatal("adapter %d not opened", device);
        cash = std::make_unique<DeviceCash>(&core);
        if (cash->is_enabled() && !(cash->activate() && cash->auto_update_on()))
            qFatal("the cache of adapter %d not set up", device);
        rt = configureRt(core.handle(), kTerminal);
    }
};

// Receives of 31 words to terminal 5, subaddresses 1 to 7, each with words of its own, one
// after the other (about 660 us each). A pass's 217 words do not divide the data ring: a message's
// words written over show other words.
Bc longReceivesRepeated()
{
    return receivesToTerminal(kTerminal, 7, 31);
}

} // namespace

class TestWatchedDataWords : public QObject {
    Q_OBJECT
private slots:
    void init() { startLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }
    void heldReadShowsTheBussWordsOrTheMark_data();
    void heldReadShowsTheBussWordsOrTheMark();
    void runsEndListsTheRecordsHeldBack_data();
    void runsEndListsTheRecordsHeldBack();
    void lossAfterTheHeldReadMarksWhatItMayHaveRewritten_data();
    void lossAfterTheHeldReadMarksWhatItMayHaveRewritten();
    void monitorRecordsShowTheBussWords_data();
    void monitorRecordsShowTheBussWords();
};

void TestWatchedDataWords::heldReadShowsTheBussWordsOrTheMark_data()
{
    QTest::addColumn<int>("adapter");
    // The stack pointer hidden (the library cannot say where the stack lies): read in the
    // library's order, until it has nothing more.
    QTest::addColumn<bool>("libraryOrder");
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("rewriter");
    // The nth entry read of the held poll: the first is the newest entry, taken just after the
    // writer's position, the second the check of the newest message of the poll before, the
    // third the receive to subaddress 3, the fourth the message under test (in the library's
    // order: the check, the receive to subaddress 3, the message under test). 0: not held, the
    // rewriter is stored before the poll (a later message of the same poll).
    QTest::addColumn<int>("heldRead");
    const struct {
        const char* name;
        int device;
        bool libraryOrder;
    } adapters[] = {{"PCI", kRtDevice, false},
                    {"USB, cache updating itself", kUsbDevice, false},
                    {"PCI, read in the library's order", kRtDevice, true}};
    const struct {
        const char* name;
        Rewriter rewriter;
    } rewriters[] = {{"a receive to the same subaddress", kSameSubaddress},
                     {"a broadcast into the shared buffer", kSharedBroadcast},
                     {"a mode command with data", kModeCode},
                     {"a receive to another subaddress", kOtherSubaddress}};
    const struct {
        const char* name;
        int nth;
    } holds[] = {{"before the data (after the writer's position)", 1}, {"within the data read", 4}, {"never", 0}};
    for (const auto& a : adapters)
        for (const bool ring : {false, true})
            for (const auto& r : rewriters)
                for (const auto& h : holds)
                    QTest::addRow("%s, %s, held %s, %s", a.name, ring ? "ring" : "file", h.name, r.name)
                        << a.device << a.libraryOrder << ring << int(r.rewriter)
                        << (a.libraryOrder && h.nth == 4 ? 3 : h.nth);
}

// The watcher polled by hand every millisecond, its poll held once for a millisecond before the
// nth entry it reads, after the message under test was stored and before its rewriter was.
// Every record is the bus's message in turn; an unmarked one carries that message's data words;
// the message under test is marked exactly when the rewriter wrote its buffer, and then shows the
// rewriter's words (the hold did what it is meant to); no other record is marked. Read between
// the held poll and the next, the trace lists no record with words its message did not carry
// unless marked.
void TestWatchedDataWords::heldReadShowsTheBussWordsOrTheMark()
{
    QFETCH(int, adapter);
    QFETCH(bool, libraryOrder);
    QFETCH(bool, ring);
    QFETCH(int, rewriter);
    QFETCH(int, heldRead);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    TerminalAdapter terminal(adapter);
    QCOMPARE(terminal.cash->is_auto_update_on(), adapter == kUsbDevice);
    if (libraryOrder)
        QCOMPARE(vx3emu_fail_call("msp_AddressOf", MSP_ERR_INVALID_PARAMETER, 1, 0), 0);
    BusClock clock;
    Recording rec(ring, 2, terminal.rt.handle, terminal.rt.stack, nullptr, &clock, terminal.cash.get());
    pollEveryMs(rec, 3);
    const Bc bc = frameWithALateRewrite(Rewriter(rewriter));
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(500);
    rec.watcher->pollOnce(); // the receive to subaddress 4
    vx3emu_advance(heldRead > 0 ? 1000 : 2000); // past the transmit: before the rewriter, or after it
    if (heldRead > 0)
        QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", heldRead, 1000), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    // Read between the held poll and the next, as a window or an export reads the trace meanwhile:
    // what it lists shows the bus's words or the mark, though no poll has read the rewriter yet.
    const auto listedMeanwhile = rec.messages();
    std::vector<vx3emu_bus_item> sentMeanwhile;
    for (const vx3emu_bus_item& item : busMessages())
        if (item.kind == 1)
            sentMeanwhile.push_back(item);
    QVERIFY(listedMeanwhile.size() <= sentMeanwhile.size());
    for (size_t i = 0; i < listedMeanwhile.size(); ++i) {
        const trace::Message& m = listedMeanwhile[i];
        QCOMPARE(m.command, sentMeanwhile[i].words[0]);
        if (!m.isSuperseded())
            QVERIFY2(recordedData(m) == carriedData(sentMeanwhile[i], int(m.dataWordCount())),
                     qPrintable(QStringLiteral("record %1, listed before the next poll, shows words its message did "
                                               "not carry, without the mark")
                                    .arg(i)));
    }
    pollEveryMs(rec, 5);

    const auto kept = rec.messages();
    std::vector<vx3emu_bus_item> sent;
    for (const vx3emu_bus_item& item : busMessages())
        if (item.kind == 1)
            sent.push_back(item);
    QCOMPARE(sent.size(), size_t(5));
    QCOMPARE(kept.size(), sent.size());
    constexpr size_t kUnderTest = 2;
    constexpr size_t kRewriter = 4;
    const bool rewrites = rewriter != kOtherSubaddress;
    for (size_t i = 0; i < kept.size(); ++i) {
        const trace::Message& m = kept[i];
        QCOMPARE(m.command, sent[i].words[0]);
        const std::vector<uint16_t> carried = carriedData(sent[i], int(m.dataWordCount()));
        if (i == kUnderTest && rewrites) {
            QVERIFY2(m.isSuperseded(), "the record whose buffer was written again lacks the mark");
            QCOMPARE(recordedData(m), carriedData(sent[kRewriter], int(m.dataWordCount())));
            continue;
        }
        QVERIFY2(!m.isSuperseded(), qPrintable(QStringLiteral("record %1 is marked").arg(i)));
        QCOMPARE(recordedData(m), carried);
    }
}

void TestWatchedDataWords::runsEndListsTheRecordsHeldBack_data()
{
    QTest::addColumn<bool>("ring");
    QTest::newRow("window's ring") << true;
    QTest::newRow("whole trace") << false;
}

// The poll held within its data read while the rewriter is stored: the records from the message
// under test on wait for the next poll to confirm their words. The run then ends, and the
// watcher's last poll fails at its first reads of the adapter: no batch will confirm them any
// more, and the trace lists every record it kept, the bus's messages up to the rewriter, which
// no poll read. Word by word: each shows the words its message carried, or the superseded mark
// where nothing confirmed them; the message under test, whose buffer the rewriter wrote, is
// marked, the first receive, confirmed by the held poll, is not.
void TestWatchedDataWords::runsEndListsTheRecordsHeldBack()
{
    QFETCH(bool, ring);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    TerminalAdapter terminal(kRtDevice);
    BusClock clock;
    Recording rec(ring, 2, terminal.rt.handle, terminal.rt.stack, nullptr, &clock, terminal.cash.get());
    pollEveryMs(rec, 3);
    const Bc bc = frameWithALateRewrite(kSameSubaddress);
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(500);
    rec.watcher->pollOnce(); // the receive to subaddress 4
    vx3emu_advance(1000);
    QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", 4, 1000), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    QVERIFY2(rec.trace->unconfirmed() > 0, "the held poll left no record to confirm");
    vx3emu_advance(5000); // the frame is over

    for (int nth = 1; nth <= 8; ++nth)
        QCOMPARE(vx3emu_fail_call("msp_ReadReg", MSP_ERR_INVALID_PARAMETER, nth, 0), 0);
    rec.watcher->stop(); // before its thread runs: the thread makes the run's last poll at once
    rec.watcher->start();
    QVERIFY(rec.watcher->wait(5000));
    vx3emu_clear_faults();

    std::vector<vx3emu_bus_item> sent;
    for (const vx3emu_bus_item& item : busMessages())
        if (item.kind == 1)
            sent.push_back(item);
    QCOMPARE(sent.size(), size_t(5));
    const auto listed = rec.messages();
    QCOMPARE(listed.size(), sent.size() - 1);
    constexpr size_t kUnderTest = 2;
    for (size_t i = 0; i < listed.size(); ++i) {
        const trace::Message& m = listed[i];
        QCOMPARE(m.command, sent[i].words[0]);
        if (!m.isSuperseded())
            QVERIFY2(recordedData(m) == carriedData(sent[i], int(m.dataWordCount())),
                     qPrintable(QStringLiteral("record %1 shows words its message did not carry, without the mark")
                                    .arg(i)));
    }
    QVERIFY2(listed[kUnderTest].isSuperseded(), "the record whose buffer was written again lacks the mark");
    QVERIFY2(!listed[0].isSuperseded(), "a record confirmed before the last polls is marked");
}

void TestWatchedDataWords::lossAfterTheHeldReadMarksWhatItMayHaveRewritten_data()
{
    QTest::addColumn<int>("rewriter");
    QTest::newRow("a receive to the same subaddress") << int(kSameSubaddress);
    QTest::newRow("a receive to another subaddress") << int(kOtherSubaddress);
}

// The same poll held before the data, then no poll until the 64 entries of the terminal's
// stack ran over (80 transmits after the rewriter): the messages stored while the held poll
// read are lost, and with them what they wrote. The message under test is marked, whichever
// buffer the lost rewriter used: nothing tells. Every unmarked record shows the bus's words.
void TestWatchedDataWords::lossAfterTheHeldReadMarksWhatItMayHaveRewritten()
{
    QFETCH(int, rewriter);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Rt rt = openRt(kTerminal);
    BusClock clock;
    Recording rec(false, 2, rt.handle, rt.stack, nullptr, &clock);
    pollEveryMs(rec, 3);
    const Bc bc = frameWithALateRewrite(Rewriter(rewriter), 80);
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(500);
    rec.watcher->pollOnce();
    vx3emu_advance(1000);
    QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", 1, 1000), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    vx3emu_advance(10000);
    pollEveryMs(rec, 3);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QString failure;
    std::vector<size_t> carriedBy;
    const int missing = checkAgainstTheBus(kept, sent, 2, failure, &carriedBy);
    QVERIFY2(missing > 0, qPrintable(failure));
    constexpr size_t kUnderTest = 2;
    QCOMPARE(carriedBy[kUnderTest], kUnderTest);
    QVERIFY(kept[kUnderTest].isSuperseded());
    for (size_t i = 0; i < kept.size(); ++i)
        if (!kept[i].isSuperseded())
            QVERIFY2(recordedData(kept[i]) == carriedData(sent[carriedBy[i]], int(kept[i].dataWordCount())),
                     qPrintable(QStringLiteral("record %1 shows words its message did not carry").arg(i)));
}

void TestWatchedDataWords::monitorRecordsShowTheBussWords_data()
{
    QTest::addColumn<int>("dataCode"); // the data stack's field: 0x0700 512 words, 0x0500 2K
    QTest::addColumn<QString>("heldCall"); // empty: held between two polls
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("holdUs");
    QTest::addColumn<bool>("lost"); // the ring wrote over words before they were read
    const QString between;
    const QString read = QStringLiteral("msp_RetrieveMessage");
    // 15 ms hold some 22 messages of 31 words: past 512, well within 2K.
    QTest::newRow("512 words, polled every millisecond") << 0x0700 << between << 0 << 0 << false;
    QTest::newRow("512 words, held 15 ms between polls") << 0x0700 << between << 0 << 15000 << true;
    QTest::newRow("512 words, held 15 ms within the data read") << 0x0700 << read << 3 << 15000 << true;
    QTest::newRow("2K words, held 15 ms between polls") << 0x0500 << between << 0 << 15000 << false;
    QTest::newRow("2K words, held 15 ms within the data read") << 0x0500 << read << 3 << 15000 << false;
}

// A monitor of 64 entries polled every millisecond beside long receives, held once. Every record
// is a message the bus carried in turn, marked exactly where messages are missing, and shows the
// words the bus carried in it; messages go missing only where the ring wrote over their words.
void TestWatchedDataWords::monitorRecordsShowTheBussWords()
{
    QFETCH(int, dataCode);
    QFETCH(QString, heldCall);
    QFETCH(int, nth);
    QFETCH(int, holdUs);
    QFETCH(bool, lost);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Rt rt = openRt(kTerminal);
    const Mt mt = openMt(0, kUnit2us, kMtDevice, uint16_t(dataCode));
    Q_UNUSED(rt);
    BusClock clock;
    Recording rec(false, 4, mt.handle, mt.commands, nullptr, &clock);
    pollEveryMs(rec, 3);
    const Bc bc = longReceivesRepeated();
    startBc(bc, MSP_BC_REPEAT);
    pollEveryMs(rec, 20);
    if (heldCall.isEmpty()) {
        vx3emu_advance(uint64_t(holdUs));
    } else {
        QCOMPARE(vx3emu_delay_call(heldCall.toLatin1().constData(), nth, uint64_t(holdUs)), 0);
        vx3emu_advance(1000);
    }
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    pollEveryMs(rec, 20);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 5);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QString failure;
    std::vector<size_t> carriedBy;
    const int missing = checkAgainstTheBus(kept, sent, 2, failure, &carriedBy);
    QVERIFY2(missing >= 0, qPrintable(failure));
    for (size_t i = 0; i < kept.size(); ++i)
        QVERIFY2(recordedData(kept[i]) == carriedData(sent[carriedBy[i]], int(kept[i].dataWordCount())),
                 qPrintable(QStringLiteral("record %1 (%2) shows words the bus's message %3 did not carry")
                                .arg(i).arg(kept[i].command, 4, 16, QLatin1Char('0')).arg(carriedBy[i])));
    QCOMPARE(missing > 0, lost);
    QCOMPARE(rec.watcher->lossCount() > 0, lost);
}

TAVRIN_TEST_MAIN(TestWatchedDataWords)
#include "tst_watched_data_words.moc"

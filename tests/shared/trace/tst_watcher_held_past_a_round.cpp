// A terminal's and a monitor's watchers polled every millisecond on the emulated bus beside a frame
// of four receives that repeats more slowly than the timer goes round, one library call of their
// poll held once, three times or six times in a row for longer than a round: at each call of the
// poll in turn, in the first poll after the bus began and in one a while later. The frames: a pass
// every 1.9 rounds (every 250 ms on the 2 us tag, 500 ms on the 4 us one); a round and a sixteenth,
// and a round and a quarter (less and more than an eighth of a round between two passes, as the tags
// show it); a round and a half with silences of their own length inside each pass; on the 2, 4, 16
// and 64 us tags. Nothing is lost. Judged against the bus's own record: record i is the bus's message
// i, every interval the trace shows is the bus's within a tick or its record carries the mark, only a
// batch whose rounds no reading tells may stand whole rounds off, and nothing is told lost; in the
// whole trace's file and in the window's stack ring alike.

#include "tests/shared/trace/watched_bus.h"
#include "tests/support/guessed_rounds_judge.h"
#include "tests/support/test_main.h"

#include <QtTest>

#include <algorithm>

using namespace fixture;

namespace {

// The adapter's code of each time tag.
uint16_t unitCode(int unitUs)
{
    switch (unitUs) {
    case 2:
        return kUnit2us;
    case 4:
        return 0x0200;
    case 16:
        return 0x0100;
    default:
        return kUnit64us;
    }
}

enum Frame {
    kEvery1p9Rounds, // 250 ms on the 2 us tag, 500 ms on the 4 us one
    kRoundAndASixteenth,
    kRoundAndAQuarter,
    kUnevenRoundAndAHalf, // silences inside each pass
};

const char* frameName(int frame)
{
    switch (frame) {
    case kEvery1p9Rounds:
        return "a pass every 1.9 rounds";
    case kRoundAndASixteenth:
        return "a pass every round and 1/16";
    case kRoundAndAQuarter:
        return "a pass every round and 1/4";
    default:
        return "a pass every round and 1/2, silences inside it";
    }
}

} // namespace

class TestWatcherHeldPastARound : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { vx3emu_reset_library(); }
    void recordsStandAtTheBussTime_data();
    void recordsStandAtTheBussTime();
};

void TestWatcherHeldPastARound::recordsStandAtTheBussTime_data()
{
    QTest::addColumn<bool>("ring"); // the window's stack ring, else the whole trace's file
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("holds");
    for (const int frame : {kEvery1p9Rounds, kRoundAndASixteenth, kRoundAndAQuarter, kUnevenRoundAndAHalf})
        for (const bool ring : {false, true})
            for (const int mode : {2, 4})
                for (const int unit : {2, 4, 16, 64})
                    for (const char* call : {"msp_ReadReg", "msp_GetVReg", "msp_RetrieveMessage", "msp_GetMessageStatus"})
                        for (const int holds : {1, 3, 6}) {
                            // A pass every 1.9 rounds on the 2 and 4 us tags; the other frames held three
                            // times, past several rounds.
                            if (frame == kEvery1p9Rounds ? unit > 4 : holds != 3)
                                continue;
                            if (ring && holds == 6) // six holds' passes outnumber the ring's 64 entries
                                continue;
                            if (ring && unit == 64) // the ring is placed as the file; the longest rows once
                                continue;
                            QTest::addRow("%s, %s, %d us tag, %s, %s held %dx", ring ? "ring" : "file",
                                          mode == 2 ? "terminal" : "monitor", unit, frameName(frame), call, holds)
                                << ring << mode << unit << frame << QString::fromLatin1(call) << holds;
                        }
}

void TestWatcherHeldPastARound::recordsStandAtTheBussTime()
{
    QFETCH(bool, ring);
    QFETCH(int, mode);
    QFETCH(int, unitUs);
    QFETCH(int, frame);
    QFETCH(QString, call);
    QFETCH(int, holds);
    const uint64_t roundUs = uint64_t(unitUs) * 65536;
    // A round and more than half another: no nearest reading tells how many passed.
    const uint64_t holdUs = roundUs * 23 / 10;
    uint64_t periodUs = roundUs * 3 / 2;
    if (frame == kEvery1p9Rounds)
        periodUs = uint64_t(unitUs) * 125000;
    else if (frame == kRoundAndASixteenth)
        periodUs = roundUs * 17 / 16;
    else if (frame == kRoundAndAQuarter)
        periodUs = roundUs * 5 / 4;
    // Silences after the first and the third message, of their own lengths (the longest a frame
    // keeps is 65,535 us).
    const std::vector<int> gapsUs = frame == kUnevenRoundAndAHalf
                                        ? std::vector<int>{int(std::min<uint64_t>(65535, roundUs / 5)), 0,
                                                           int(std::min<uint64_t>(65535, roundUs / 9)), 0}
                                        : std::vector<int>(4, 0);
    // From the first poll after the bus began and from one 300 ms later; the other frames from the
    // middle of their second pass. Then the bus goes on for a while (the holds' time besides, which
    // the polls held take), no longer than the ring keeps.
    std::vector<int> armedAfterMs{0, 300};
    int afterMs = int(holds * holdUs / 1000) + 1500;
    if (frame != kEvery1p9Rounds) {
        armedAfterMs = {int(periodUs * 3 / 2 / 1000)};
        afterMs = int(3 * periodUs / 1000);
    }
    constexpr int kCallsOfAPoll = 6;
    for (const int armAfterMs : armedAfterMs)
        for (int first = 1; first <= kCallsOfAPoll; ++first) {
            startLibrary();
            QCOMPARE(vx3emu_bus_trace(0, 1), 0);
            const Watched watched = openWatched(mode, 0, unitCode(unitUs));
            BusClock clock;
            Recording rec(ring, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
            pollEveryMs(rec, 3);
            const Bc bc = openBc(4, uint16_t(periodUs / 100), unitCode(unitUs));
            for (int sa = 1; sa <= 4; ++sa)
                addMessage(bc, 1, 5, sa, 0, 2, {}, gapsUs[size_t(sa - 1)]);
            startBc(bc, MSP_BC_REPEAT);
            pollEveryMs(rec, armAfterMs);
            for (int nth = first; nth < first + holds; ++nth)
                QCOMPARE(vx3emu_delay_call(qPrintable(call), nth, holdUs), 0);
            pollEveryMs(rec, afterMs);
            vx3emu_clear_faults();
            msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
            pollEveryMs(rec, 20);
            TraceRecords kept;
            BusMessages sent;
            as_judged(rec.messages(), busMessages(), kept, sent);
            GuessedRounds how;
            how.unitUs = unitUs;
            how.longestGuessUs = int64_t(holds * holdUs) + 50000;
            // Each hold leaves a batch guessed: at most each record of it marked, and the one after it.
            how.mostGuesses = holds * (int(holdUs / periodUs + 2) * 4 + 1);
            const QString fault = judge_guessed_rounds(kept, sent, how);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("held from call %1 after %2 ms: %3")
                                                     .arg(first).arg(armAfterMs).arg(fault)));
            QCOMPARE(rec.watcher->lossCount(), uint64_t(0));
        }
}

TAVRIN_TEST_MAIN(TestWatcherHeldPastARound)
#include "tst_watcher_held_past_a_round.moc"

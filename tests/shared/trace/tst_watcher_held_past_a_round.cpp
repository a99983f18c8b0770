// A terminal's and a monitor's watchers polled every millisecond on the emulated bus beside a frame
// of four receives that repeats more slowly than the timer goes round (every 250 ms on the 2 us
// tag, 500 ms on the 4 us one), one library call of their poll held once, three times or six times
// in a row for longer than a round: at each call of the poll in turn, in the first poll after the
// bus began and in one a while later. Nothing is lost. Judged against the bus's own record: record i
// is the bus's message i at the bus's time since message 0; only a batch whose rounds no reading
// tells may stand whole rounds off, marked on its first record, and nothing is told lost; in the
// whole trace's file and in the window's stack ring alike.

#include "tests/shared/trace/watched_bus.h"
#include "tests/support/guessed_rounds_judge.h"
#include "tests/support/test_main.h"

#include <QtTest>

using namespace fixture;

namespace {

constexpr uint16_t kUnit4us = 0x0200;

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
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("holds");
    for (const bool ring : {false, true})
        for (const int mode : {2, 4})
            for (const int unit : {2, 4})
                for (const char* call : {"msp_ReadReg", "msp_GetVReg", "msp_RetrieveMessage", "msp_GetMessageStatus"})
                    for (const int holds : {1, 3, 6})
                        if (!ring || holds < 6) // six holds' passes outnumber the ring's 64 entries
                            QTest::addRow("%s, %s, %d us tag, %s held %dx", ring ? "ring" : "file",
                                          mode == 2 ? "terminal" : "monitor", unit, call, holds)
                                << ring << mode << unit << QString::fromLatin1(call) << holds;
}

void TestWatcherHeldPastARound::recordsStandAtTheBussTime()
{
    QFETCH(bool, ring);
    QFETCH(int, mode);
    QFETCH(int, unitUs);
    QFETCH(QString, call);
    QFETCH(int, holds);
    // A round and more than half another: no nearest reading tells how many passed.
    const uint64_t holdUs = uint64_t(unitUs) * 65536 * 23 / 10;
    const uint16_t periodTenthsMs = uint16_t(unitUs * 1250);
    constexpr int kCallsOfAPoll = 6;
    for (const int armAfterMs : {0, 300})
        for (int first = 1; first <= kCallsOfAPoll; ++first) {
            startLibrary();
            QCOMPARE(vx3emu_bus_trace(0, 1), 0);
            const Watched watched = openWatched(mode, 0, unitUs == 2 ? kUnit2us : kUnit4us);
            BusClock clock;
            Recording rec(ring, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
            pollEveryMs(rec, 3);
            const Bc bc = openBc(4, periodTenthsMs, unitUs == 2 ? kUnit2us : kUnit4us);
            for (int sa = 1; sa <= 4; ++sa)
                addMessage(bc, 1, 5, sa, 0, 2);
            startBc(bc, MSP_BC_REPEAT);
            pollEveryMs(rec, armAfterMs);
            for (int nth = first; nth < first + holds; ++nth)
                QCOMPARE(vx3emu_delay_call(qPrintable(call), nth, holdUs), 0);
            pollEveryMs(rec, int(holds * holdUs / 1000) + 1500);
            vx3emu_clear_faults();
            msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
            pollEveryMs(rec, 20);
            TraceRecords kept;
            BusMessages sent;
            as_judged(rec.messages(), busMessages(), kept, sent);
            GuessedRounds how;
            how.unitUs = unitUs;
            how.longestGuessUs = int64_t(holds * holdUs) + 50000;
            how.mostGuesses = holds * int(holdUs / (periodTenthsMs * 100ull) + 2);
            const QString fault = judge_guessed_rounds(kept, sent, how);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("held from call %1 after %2 ms: %3")
                                                     .arg(first).arg(armAfterMs).arg(fault)));
            QCOMPARE(rec.watcher->lossCount(), uint64_t(0));
        }
}

TAVRIN_TEST_MAIN(TestWatcherHeldPastARound)
#include "tst_watcher_held_past_a_round.moc"

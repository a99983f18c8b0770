// The real-time clock across a stretch in which nobody called the library (the process was
// held, or the machine gave it no time): an adapter's timer runs on with the machine's clock
// as long as no engine has anything to replay; only a stretch in which events fall due is cut
// to two seconds of replay, and that cut is counted.
#include "bus_fixture.h"

#include <QElapsedTimer>

#include <thread>

using namespace fixture;

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { vx3emu_reset_library(); }

    void stretchWithoutCalls_data();
    void stretchWithoutCalls();
};

void TestClock::stretchWithoutCalls_data()
{
    QTest::addColumn<bool>("frameRuns"); // a controller repeats a 10 ms frame through the stretch
    QTest::newRow("nothing falls due: the clock runs on whole") << false;
    QTest::newRow("a frame repeats: two seconds replayed, the cut counted") << true;
}

void TestClock::stretchWithoutCalls()
{
    QFETCH(bool, frameRuns);
    vx3emu_reset_library();
    QCOMPARE(vx3emu_set_clock(VX3EMU_CLOCK_REAL), 0);
    QCOMPARE(vx3emu_use_test_simulator(9, nullptr), 0);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    const int bc = openBc();
    if (frameRuns) {
        const int frame = msp_CreateFrame(bc, 100, 1); // 10 ms
        addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {1});
        QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
        QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);
    }
    // The machine's time between the two readings lies between these two (a microsecond
    // either way for the clocks' rounding).
    QElapsedTimer machine;
    machine.start();
    const uint64_t from = vx3emu_now();
    const int64_t fromReadUs = machine.nsecsElapsed() / 1000;
    vx3emu_stats before{}; // reading them moves no time on
    QCOMPARE(vx3emu_get_stats(kBcDevice, &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const int64_t leastUs = machine.nsecsElapsed() / 1000 - fromReadUs - 1;
    const uint64_t to = vx3emu_now();
    const int64_t mostUs = machine.nsecsElapsed() / 1000 + 1;
    vx3emu_stats after{};
    QCOMPARE(vx3emu_get_stats(kBcDevice, &after), 0);

    const int64_t passedUs = int64_t(to - from);
    if (!frameRuns) {
        QVERIFY2(passedUs >= leastUs && passedUs <= mostUs,
                 qPrintable(QStringLiteral("%1 us passed on the adapter's clock, %2 to %3 on the machine's")
                                .arg(passedUs).arg(leastUs).arg(mostUs)));
        QCOMPARE(vx3emu_clock_cuts(), uint64_t(0));
        return;
    }
    // The frame's next pass was due within 10 ms of `from`; two seconds of passes were run from there.
    QVERIFY2(passedUs >= 2'000'000 && passedUs <= 2'010'000, qPrintable(QString::number(passedUs)));
    QCOMPARE(vx3emu_clock_cuts(), uint64_t(1));
    QCOMPARE(after.time_clamps, uint64_t(1));
    const uint64_t passes = after.bc_passes - before.bc_passes;
    QVERIFY2(passes >= 200 && passes <= 201, qPrintable(QString::number(passes)));
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_varnix3_clock.moc"

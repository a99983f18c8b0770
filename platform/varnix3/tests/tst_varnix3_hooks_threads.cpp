// Per-thread last error, concurrent callers, the test hooks, and the word
// generator that does not exist yet.
#include "fixture.h"

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

using namespace fixture;

// Checks how the emulated library behaves with several calling threads, and drives its test hooks:
// injected faults, delayed calls, the choice of clock, the call log and the statistics. Qt Test
// runs init() before each test function, so a test opens its own adapter on a freshly started
// library and arms its own hooks. Hooks are armed by call name and fire on the nth matching call,
// so the order and number of calls in a test are part of what it checks. The clock has to be
// chosen between a library reset and the next startup, which is why two tests restart the library
// themselves.
class TestHooksThreads : public QObject {
    Q_OBJECT
private slots:
    void init() { startStandardLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }

    void lastErrorIsPerThread();
    void concurrentPollersAndWritersStayConsistent();
    void injectedFaultHitsTheNthCallOnly();
    void injectedSystemErrorSetsErrno();
    void injectedFaultHasNoSideEffects();
    void delayedCallFindsTheClockMovedOn();
    void clockModeIsFixedAtStartup();
    void callLogRecordsOneLinePerCall();
    void callbackRefusalIsCounted();
};

void TestHooksThreads::lastErrorIsPerThread()
{
    const int h = openAdapter(k2604);
    QCOMPARE(msp_ReadReg(h, 1), 0);
    QCOMPARE(msp_GetLastError(), 0);

    // Starts at -1, which is not an expected result, so a thread that never stored its error
    // cannot pass for one that saw 0.
    std::atomic<int> otherThreadError{-1};
    std::thread failing([&] {
        // Address 5000 lies past this handle's 4096-word window, so the call fails on the second
        // thread only.
        msp_ReadRamW(h, 5000);
        otherThreadError = msp_GetLastError();
    });
    failing.join();
    QCOMPARE(otherThreadError.load(), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    // The main thread still sees the 0 left by its own register read, although the other thread
    // has failed since.
    QCOMPARE(msp_GetLastError(), 0);

    // null_SetError outside a callback sets only the calling thread's error.
    null_SetError(42);
    QCOMPARE(msp_GetLastError(), 42);
    // A new thread starts with error 0 while this one holds 42. The variable still holds the
    // earlier address error, so reading 0 afterwards proves that the thread stored it.
    std::thread clean([&] { otherThreadError = msp_GetLastError(); });
    clean.join();
    QCOMPARE(otherThreadError.load(), 0);
}

void TestHooksThreads::concurrentPollersAndWritersStayConsistent()
{
    const int bc = openAdapter(k2604);
    const int inspector = openBackDoor(k2604);
    // The mode is selected before the threads start, so the poller reads the registers and flags
    // of an adapter already in BC mode throughout.
    QCOMPARE(msp_SelectMode(bc, MSP_MODE_BC), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> pollerFailures{0};
    std::atomic<int> inspectorFailures{0};

    // Like the BC polling thread: register reads that must always leave error 0.
    std::thread poller([&] {
        while (!stop) {
            for (uchar reg : {0, 1, 3, 5, 6, 11, 13}) {
                // The value is dropped and only the last error counts. Because that error belongs
                // to the thread, the inspector's deliberate failures must not show up here.
                msp_ReadReg(bc, reg);
                if (msp_GetLastError() != 0)
                    ++pollerFailures;
            }
            msp_GetVReg(bc, MSPV_TIME_TAG_UNIT);
            msp_GetFlag(bc, MSPF_BC_PASS_IN_PROGRESS);
            if (msp_GetLastError() != 0)
                ++pollerFailures;
        }
    });
    // Like the inspector: RAM and registers through its own handle, some of them failing.
    std::thread inspectorThread([&] {
        unsigned short block[64];
        while (!stop) {
            if (msp_ReadRamBLK(inspector, 0, block, 64) != 0)
                ++inspectorFailures;
            // Fails on purpose in each round, so a shared error variable would soon leak this code
            // into the poller.
            msp_ReadRamW(inspector, 9999);
            if (msp_GetLastError() != MSP_ERR_ADDRESS_OUT_OF_RAM)
                ++inspectorFailures;
        }
    });
    // Addresses run through 0 to 63, the same words the inspector reads as a block, and register 0
    // switches between 0 and 8 after each eight rounds. Each round also moves the clock by 10 us,
    // 20000 us in total.
    for (int i = 0; i < 2000; ++i) {
        QCOMPARE(msp_WriteRamW(bc, ushort(i % 64), ushort(i)), 0);
        QCOMPARE(msp_WriteReg(bc, 0, ushort(i & 8)), 0);
        if (i % 100 == 0)
            vx3emu_force(k2604, VX3EMU_RAISE_STATUS15, 1);
        vx3emu_advance(10);
    }
    // The threads loop until they see this flag, so it must be set before the joins. The counters
    // are compared after the joins, when neither thread can change them.
    stop = true;
    poller.join();
    inspectorThread.join();
    QCOMPARE(pollerFailures.load(), 0);
    QCOMPARE(inspectorFailures.load(), 0);
}

void TestHooksThreads::injectedFaultHitsTheNthCallOnly()
{
    const int h = openAdapter(k2604);
    // The arguments are the call's name, the error to report, which call fails and the errno to
    // set. With 2, the first read succeeds, the second fails and the third succeeds again.
    QCOMPARE(vx3emu_fail_call("msp_ReadReg", MSP_ERR_INTERNAL_ALGORITHM, 2, 0), 0);
    QCOMPARE(msp_ReadReg(h, 4), 0);
    QCOMPARE(msp_GetLastError(), 0);
    // A failed read returns 0xFFFF, which a register could also hold, so the last error is what
    // tells the two apart.
    QCOMPARE(msp_ReadReg(h, 4), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INTERNAL_ALGORITHM));
    QCOMPARE(msp_ReadReg(h, 4), 0);
    QCOMPARE(msp_GetLastError(), 0);

    // Armed for the very next call but cleared before it is made, so the read succeeds.
    QCOMPARE(vx3emu_fail_call("msp_ReadReg", 90, 1, 0), 0);
    vx3emu_clear_faults();
    QCOMPARE(msp_ReadReg(h, 4), 0);

    // A missing name, error 0 (which would mean success) and call number 0 are refused with -1,
    // since counting starts at 1.
    QCOMPARE(vx3emu_fail_call(nullptr, 90, 1, 0), -1);
    QCOMPARE(vx3emu_fail_call("msp_ReadReg", 0, 1, 0), -1);
    QCOMPARE(vx3emu_fail_call("msp_ReadReg", 90, 0, 0), -1);
}

void TestHooksThreads::injectedSystemErrorSetsErrno()
{
    QCOMPARE(vx3emu_fail_call("msp_OpenEx", MSP_ERR_SYSTEM_ERROR, 1, ENOMEM), 0);
    // Cleared after the hook is armed, so the ENOMEM found below was set later than the arming
    // call.
    errno = 0;
    QCOMPARE(msp_OpenEx(k2604, 0), 0);
    QCOMPARE(errno, ENOMEM);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_SYSTEM_ERROR));
}

void TestHooksThreads::injectedFaultHasNoSideEffects()
{
    QCOMPARE(vx3emu_fail_call("msp_OpenEx", MSP_ERR_NO_HOST_MEMORY, 1, 0), 0);
    QCOMPARE(msp_OpenEx(k2604, 0), 0);
    const int h = openAdapter(k2604);   // the failed open took no hold

    QCOMPARE(vx3emu_fail_call("msp_WriteReg", MSP_ERR_INTERNAL_ALGORITHM, 1, 0), 0);
    // The register still reads 0 afterwards, so the injected error replaces the write and is not
    // merely reported after it.
    QCOMPARE(msp_WriteReg(h, 4, 0x1111), int(MSP_ERR_INTERNAL_ALGORITHM));
    QCOMPARE(msp_ReadReg(h, 4), 0);

    QCOMPARE(vx3emu_fail_call("msp_Close", MSP_ERR_INTERNAL_ALGORITHM, 1, 0), 0);
    QCOMPARE(msp_Close(h), int(MSP_ERR_INTERNAL_ALGORITHM));
    QCOMPARE(msp_ReadReg(h, 4), 0);   // still open
    QCOMPARE(msp_GetLastError(), 0);
}

// A delayed call stands for a caller pre-empted just before it: the adapter's time
// has moved on when the call runs, on either clock, and only the nth call waits.
void TestHooksThreads::delayedCallFindsTheClockMovedOn()
{
    int h = openAdapter(k2604);
    // The second read is delayed by 5000 us. The clock therefore stands at before, then before +
    // 5000, and stays there for the third read.
    QCOMPARE(vx3emu_delay_call("msp_ReadReg", 2, 5000), 0);
    uint64_t before = vx3emu_now();
    QCOMPARE(msp_ReadReg(h, 4), 0);
    QCOMPARE(vx3emu_now(), before);
    QCOMPARE(msp_ReadReg(h, 4), 0);
    QCOMPARE(vx3emu_now(), before + 5000);
    QCOMPARE(msp_ReadReg(h, 4), 0);
    QCOMPARE(vx3emu_now(), before + 5000);

    QCOMPARE(vx3emu_delay_call("msp_ReadReg", 1, 5000), 0);
    // Clearing the faults drops pending delays as well, so the next read leaves the clock where it
    // was.
    vx3emu_clear_faults();
    before = vx3emu_now();
    QCOMPARE(msp_ReadReg(h, 4), 0);
    QCOMPARE(vx3emu_now(), before);
    QCOMPARE(vx3emu_delay_call(nullptr, 1, 5000), -1);
    QCOMPARE(vx3emu_delay_call("msp_ReadReg", 0, 5000), -1);

    // The clock cannot be changed while the library is running, so it is reset, set to real time
    // and started again by hand.
    vx3emu_reset_library();
    QCOMPARE(vx3emu_set_clock(VX3EMU_CLOCK_REAL), 0);
    QCOMPARE(vx3emu_use_test_simulator(9, nullptr), 0);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    h = openAdapter(k2604);
    QCOMPARE(vx3emu_delay_call("msp_ReadReg", 1, 20000), 0);
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(msp_ReadReg(h, 4), 0);
    // On the real clock the caller really waits: 20000 us are 20,000,000 ns. The bound is a
    // minimum only, as a loaded machine may take longer.
    QVERIFY(waited.nsecsElapsed() >= 20000000);
}

void TestHooksThreads::clockModeIsFixedAtStartup()
{
    // init() has already started the library, so the change is refused. The exact step of 1234
    // below shows that the manual clock is still in use.
    QCOMPARE(vx3emu_set_clock(VX3EMU_CLOCK_REAL), -1);
    const uint64_t before = vx3emu_now();
    vx3emu_advance(1234);
    QCOMPARE(vx3emu_now(), before + 1234);

    vx3emu_reset_library();
    QCOMPARE(vx3emu_set_clock(7), -1);
    QCOMPARE(vx3emu_set_clock(VX3EMU_CLOCK_REAL), 0);
    QCOMPARE(msp_Startup(), 0);
    QCOMPARE(vx3emu_set_clock(VX3EMU_CLOCK_MANUAL), -1);
    const uint64_t real = vx3emu_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    // The sleep lasts at least 3000 us, and asking for only 2000 leaves room for differences
    // between the two clocks.
    QVERIFY(vx3emu_now() >= real + 2000);
}

void TestHooksThreads::callLogRecordsOneLinePerCall()
{
    const int h = openAdapter(kVxi8347);
    // Switched on after the open and off before the last read, so exactly the two calls in between
    // are logged.
    vx3emu_log_enable(1);
    QCOMPARE(msp_WriteReg(h, 33, 5), 0);
    QCOMPARE(msp_ReadReg(h, 32), 0xFFFF);
    vx3emu_log_enable(0);
    msp_ReadReg(h, 1);
    QCOMPARE(vx3emu_log_count(), 2);

    char line[256];
    QVERIFY(vx3emu_log_line(0, line, sizeof line) > 0);
    const QByteArray first(line);
    QVERIFY2(first.contains(" msp_WriteReg(") && first.endsWith(" = 0 err=0"), line);
    QVERIFY(first.startsWith("1 "));
    QVERIFY(vx3emu_log_line(1, line, sizeof line) > 0);
    // The result is logged in decimal, so 0xFFFF appears as 65535, followed by the error of the
    // refused register.
    QVERIFY2(QByteArray(line).endsWith("= 65535 err=2"), line);
    QCOMPARE(vx3emu_log_line(2, line, sizeof line), -1);
    // Five bytes hold four characters and the terminating zero. The return value is the length
    // actually stored, not that of the full line.
    QCOMPARE(vx3emu_log_line(0, line, 5), 4);   // cut to the buffer
    QCOMPARE(QByteArray(line), QByteArray("1 1 "));
    vx3emu_log_clear();
    QCOMPARE(vx3emu_log_count(), 0);
}

void TestHooksThreads::callbackRefusalIsCounted()
{
    const int h = openAdapter(kVxi8347);
    vx3emu_stats before{};
    QCOMPARE(vx3emu_get_stats(kVxi8347, &before), 0);
    // This adapter refuses register 40. The counter is compared with its earlier value, so the
    // test does not depend on where it started.
    QCOMPARE(msp_WriteReg(h, 40, 1), int(MSP_ERR_INVALID_PARAMETER));
    vx3emu_stats after{};
    QCOMPARE(vx3emu_get_stats(kVxi8347, &after), 0);
    QCOMPARE(after.callback_errors, before.callback_errors + 1);
    QCOMPARE(vx3emu_get_stats(99, &after), -1);
}

QTEST_GUILESS_MAIN(TestHooksThreads)
#include "tst_varnix3_hooks_threads.moc"

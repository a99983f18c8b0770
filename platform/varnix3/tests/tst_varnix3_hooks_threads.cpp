// Per-thread last error, concurrent callers, the test hooks, and the calls whose
// engines do not exist yet.
#include "fixture.h"

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

using namespace fixture;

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
    void clockModeIsFixedAtStartup();
    void callLogRecordsOneLinePerCall();
    void laterStageCallsAnswerUnsupported_data();
    void laterStageCallsAnswerUnsupported();
    void callbackRefusalIsCounted();
};

void TestHooksThreads::lastErrorIsPerThread()
{
    const int h = openAdapter(k2604);
    QCOMPARE(msp_ReadReg(h, 1), 0);
    QCOMPARE(msp_GetLastError(), 0);

    std::atomic<int> otherThreadError{-1};
    std::thread failing([&] {
        msp_ReadRamW(h, 5000);
        otherThreadError = msp_GetLastError();
    });
    failing.join();
    QCOMPARE(otherThreadError.load(), int(MSP_ERR_ADDRESS_OUT_OF_RAM));
    QCOMPARE(msp_GetLastError(), 0);

    // null_SetError outside a callback sets only the calling thread's error.
    null_SetError(42);
    QCOMPARE(msp_GetLastError(), 42);
    std::thread clean([&] { otherThreadError = msp_GetLastError(); });
    clean.join();
    QCOMPARE(otherThreadError.load(), 0);
}

void TestHooksThreads::concurrentPollersAndWritersStayConsistent()
{
    const int bc = openAdapter(k2604);
    const int inspector = openBackDoor(k2604);
    QCOMPARE(msp_SelectMode(bc, MSP_MODE_BC), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> pollerFailures{0};
    std::atomic<int> inspectorFailures{0};

    // Like the BC polling thread: register reads that must always leave error 0.
    std::thread poller([&] {
        while (!stop) {
            for (uchar reg : {0, 1, 3, 5, 6, 11, 13}) {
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
            msp_ReadRamW(inspector, 9999);
            if (msp_GetLastError() != MSP_ERR_ADDRESS_OUT_OF_RAM)
                ++inspectorFailures;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        QCOMPARE(msp_WriteRamW(bc, ushort(i % 64), ushort(i)), 0);
        QCOMPARE(msp_WriteReg(bc, 0, ushort(i & 8)), 0);
        if (i % 100 == 0)
            vx3emu_force(k2604, VX3EMU_RAISE_STATUS15, 1);
        vx3emu_advance(10);
    }
    stop = true;
    poller.join();
    inspectorThread.join();
    QCOMPARE(pollerFailures.load(), 0);
    QCOMPARE(inspectorFailures.load(), 0);
}

void TestHooksThreads::injectedFaultHitsTheNthCallOnly()
{
    const int h = openAdapter(k2604);
    QCOMPARE(vx3emu_fail_call("msp_ReadReg", MSP_ERR_INTERNAL_ALGORITHM, 2, 0), 0);
    QCOMPARE(msp_ReadReg(h, 4), 0);
    QCOMPARE(msp_GetLastError(), 0);
    QCOMPARE(msp_ReadReg(h, 4), 0xFFFF);
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_INTERNAL_ALGORITHM));
    QCOMPARE(msp_ReadReg(h, 4), 0);
    QCOMPARE(msp_GetLastError(), 0);

    QCOMPARE(vx3emu_fail_call("msp_ReadReg", 90, 1, 0), 0);
    vx3emu_clear_faults();
    QCOMPARE(msp_ReadReg(h, 4), 0);

    QCOMPARE(vx3emu_fail_call(nullptr, 90, 1, 0), -1);
    QCOMPARE(vx3emu_fail_call("msp_ReadReg", 0, 1, 0), -1);
    QCOMPARE(vx3emu_fail_call("msp_ReadReg", 90, 0, 0), -1);
}

void TestHooksThreads::injectedSystemErrorSetsErrno()
{
    QCOMPARE(vx3emu_fail_call("msp_OpenEx", MSP_ERR_SYSTEM_ERROR, 1, ENOMEM), 0);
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
    QCOMPARE(msp_WriteReg(h, 4, 0x1111), int(MSP_ERR_INTERNAL_ALGORITHM));
    QCOMPARE(msp_ReadReg(h, 4), 0);

    QCOMPARE(vx3emu_fail_call("msp_Close", MSP_ERR_INTERNAL_ALGORITHM, 1, 0), 0);
    QCOMPARE(msp_Close(h), int(MSP_ERR_INTERNAL_ALGORITHM));
    QCOMPARE(msp_ReadReg(h, 4), 0);   // still open
    QCOMPARE(msp_GetLastError(), 0);
}

void TestHooksThreads::clockModeIsFixedAtStartup()
{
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
    QVERIFY(vx3emu_now() >= real + 2000);
}

void TestHooksThreads::callLogRecordsOneLinePerCall()
{
    const int h = openAdapter(kVxi8347);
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
    QVERIFY2(QByteArray(line).endsWith("= 65535 err=2"), line);
    QCOMPARE(vx3emu_log_line(2, line, sizeof line), -1);
    QCOMPARE(vx3emu_log_line(0, line, 5), 4);   // cut to the buffer
    QCOMPARE(QByteArray(line), QByteArray("1 1 "));
    vx3emu_log_clear();
    QCOMPARE(vx3emu_log_count(), 0);
}

void TestHooksThreads::laterStageCallsAnswerUnsupported_data()
{
    QTest::addColumn<int>("call");
    const char *names[] = {"msp_CreateFrame", "msp_CreateMessage", "msp_AddMessage", "msp_LoadFrame",
                           "msp_GetFrameProp", "msp_RetrieveMessage", "msp_ReadStackWord",
                           "msp_GetMessageStatus", "msp_CreateStack", "msp_RTLoadStack", "msp_MTCreateStack",
                           "msp_MTCreateDataStack", "msp_MTLoadStack", "msp_MTLoadDataStack", "msp_ResetStack",
                           "msp_DestroyHandle", "msp_MTSelectMessages", "msp_CreateBuffer", "msp_SetSABuffer",
                           "msp_GetSABuffer", "msp_AddressOf", "msp_SetBufferFlag", "msp_SetBusySA",
                           "msp_WriteSAData", "msp_ReadSAData", "msp_IllegalizeForBuffer",
                           "msp_SetIllegalCommands", "msp_SetIllegalCommandsDW", "msp_SetModeCodeData",
                           "msp_GetModeCodeData", "msp_WG_QuickConfig", "msp_FormatMessage"};
    for (int i = 0; i < int(sizeof names / sizeof names[0]); ++i)
        QTest::newRow(names[i]) << i;
}

void TestHooksThreads::laterStageCallsAnswerUnsupported()
{
    QFETCH(int, call);
    const int h = openAdapter(kTester2619);
    msp_Message record{};
    unsigned short words[32] = {};
    long long result = 0;
    switch (call) {
    case 0: result = msp_CreateFrame(h, 100, 1); break;
    case 1: result = msp_CreateMessage(h, &record); break;
    case 2: result = msp_AddMessage(h, h, 0); break;
    case 3: result = msp_LoadFrame(h, 0); break;
    case 4: result = msp_GetFrameProp(h, 0); break;
    case 5: result = msp_RetrieveMessage(h, MSP_NEXT_MESSAGE, &record); break;
    case 6: result = msp_ReadStackWord(h, 0, 0); break;
    case 7: result = msp_GetMessageStatus(h, 0); break;
    case 8: result = msp_CreateStack(h); break;
    case 9: result = msp_RTLoadStack(h, 0); break;
    case 10: result = msp_MTCreateStack(h); break;
    case 11: result = msp_MTCreateDataStack(h); break;
    case 12: result = msp_MTLoadStack(h, 0); break;
    case 13: result = msp_MTLoadDataStack(h, 0); break;
    case 14: result = msp_ResetStack(h, 0); break;
    case 15: result = msp_DestroyHandle(h); break;
    case 16: result = msp_MTSelectMessages(h, 0, 0, 1); break;
    case 17: result = msp_CreateBuffer(h, MSP_BUFFER_32, 0); break;
    case 18: result = msp_SetSABuffer(h, 1, MSP_SA_RX, h, 2); break;
    case 19: result = msp_GetSABuffer(h, 1, MSP_SA_RX, 0); break;
    case 20: result = msp_AddressOf(h); break;
    case 21: result = msp_SetBufferFlag(h, MSP_BUFFLAG_BUSY, 1); break;
    case 22: result = msp_SetBusySA(h, 0, 0xFFFF, 1); break;
    case 23: result = msp_WriteSAData(h, words, 0, 1, 0); break;
    case 24: result = msp_ReadSAData(h, words, 0, 32, 4); break;
    case 25: result = msp_IllegalizeForBuffer(h, 1, 32); break;
    case 26: result = msp_SetIllegalCommands(h, 0x00A0, 0xF8BF, 1); break;
    case 27: result = msp_SetIllegalCommandsDW(h, 0, 0xFFFF, 0); break;
    case 28: result = msp_SetModeCodeData(h, 0x0413, 0); break;
    case 29: result = msp_GetModeCodeData(h, 0x0011); break;
    case 30: result = msp_WG_QuickConfig(h, 0, 1); break;
    case 31: result = msp_FormatMessage(&record, 1, 5, 1, 0, 0, 3, words, 0x80); break;
    }
    QCOMPARE(msp_GetLastError(), int(MSP_ERR_UNSUPPORTED_FUNCTION));
    // Never a success value: handles 0, words 0xFFFF, statuses the error itself.
    QVERIFY2(result == 0 || result == -1 || result == 0xFFFF || result == MSP_ERR_UNSUPPORTED_FUNCTION,
             qPrintable(QString::number(result)));
}

void TestHooksThreads::callbackRefusalIsCounted()
{
    const int h = openAdapter(kVxi8347);
    vx3emu_stats before{};
    QCOMPARE(vx3emu_get_stats(kVxi8347, &before), 0);
    QCOMPARE(msp_WriteReg(h, 40, 1), int(MSP_ERR_INVALID_PARAMETER));
    vx3emu_stats after{};
    QCOMPARE(vx3emu_get_stats(kVxi8347, &after), 0);
    QCOMPARE(after.callback_errors, before.callback_errors + 1);
    QCOMPARE(vx3emu_get_stats(99, &after), -1);
}

QTEST_GUILESS_MAIN(TestHooksThreads)
#include "tst_varnix3_hooks_threads.moc"

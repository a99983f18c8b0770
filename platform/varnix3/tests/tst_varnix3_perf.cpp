// Long runs, kept out of the default test run (CTest label "perf"):
//  - the engines in real-time mode with the program's three kinds of caller
//    at once, meant to run under ThreadSanitizer;
//  - the throughput of the bus with a monitor recording everything.
// VARNIX3_PERF_SECONDS shortens or lengthens both (default 10).
#include "bc_poller.h"
#include "bus_fixture.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

using namespace fixture;

namespace {

int perfSeconds()
{
    const int s = qEnvironmentVariableIntValue("VARNIX3_PERF_SECONDS");
    return s > 0 ? s : 10;
}

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

} // namespace

class TestPerf : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { vx3emu_reset_library(); }
    void writerPollerAndWatcherInRealTime();
    void busThroughputWithAMonitor();
};

void TestPerf::writerPollerAndWatcherInRealTime()
{
    vx3emu_reset_library();
    QCOMPARE(vx3emu_use_test_simulator(9, nullptr), 0);   // real clock: the program's setting
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
    const Rt rt = openRt();
    const Mt mt = openMt([](int) { return true; });
    const int bc = openBc();
    const int inspector = openBackDoor(kBcDevice);
    const int frame = msp_CreateFrame(bc, 20, 4);
    addMessage(bc, frame, 1, 5, 1, 0, 0, 4, {1, 2, 3, 4});
    addMessage(bc, frame, 2, 5, 2, 0, 0, 8);
    addMessage(bc, frame, 4, 5, 0, 2, 0, 0);
    addMessage(bc, frame, 1, 7, 1, 0, 0, 1, {9});
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 0, 0x0008), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<long> retrieved{0};
    std::atomic<int> passes{0};

    std::thread poller([&] {
        BcPoller p(bc);
        while (!stop) {
            if (!p.step())
                ++failures;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        passes = p.passCount;
    });
    std::thread watcher([&] {
        msp_Message m{};
        while (!stop) {
            for (int stack : {frame, rt.stack, mt.commands}) {
                msp_ReadReg(bc, 5);
                while (msp_RetrieveMessage(stack, MSP_NEXT_MESSAGE, &m) == 0)
                    ++retrieved;
                msp_GetMessageStatus(stack, 0);
                msp_ReadStackWord(stack, 0, 1);
                msp_GetVReg(rt.handle, MSPV_INTERRUPT_STATUS);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The GUI thread: run-time edits of the terminal and the inspector's polls.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(perfSeconds());
    unsigned short words[32] = {};
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        words[0] = ushort(i);
        msp_WriteSAData(rt.buffer(MSP_SA_TX, 2), words, 0, 32, 0);
        msp_SetFlag(rt.handle, 0x10010, i & 1);
        msp_SetFlag(rt.handle, 0x10010, 0);
        for (uchar reg = 0; reg < 16; ++reg)
            msp_ReadReg(inspector, reg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    poller.join();
    watcher.join();
    QCOMPARE(failures.load(), 0);
    QVERIFY(passes > 0);
    QVERIFY(retrieved > 0);
    qInfo("real time: %d passes counted, %ld messages retrieved", passes.load(), retrieved.load());
}

void TestPerf::busThroughputWithAMonitor()
{
    startStandardLibrary();
    [[maybe_unused]] const Mt mt = openMt([](int rt) { return rt == 31; }); // on the bus, read by nobody
    const int bc = openBc();
    const int frame = msp_CreateFrame(bc, 0, 64);
    for (int k = 0; k < 64; ++k)
        addMessage(bc, frame, 12, 31, 0, 1, 0, 0);   // broadcast mode code 1, no data: the shortest message
    QCOMPARE(msp_LoadFrame(frame, MSP_BC_REPEAT), 0);
    QCOMPARE(msp_WriteReg(bc, 3, 0x000A), 0);

    const uint64_t simulatedUs = uint64_t(perfSeconds()) * 1'000'000;
    const double cpuStart = cpuSeconds();
    for (uint64_t t = 0; t < simulatedUs; t += 1000)
        vx3emu_advance(1000);   // one poll's worth of bus events at a time
    const double cpu = cpuSeconds() - cpuStart;

    vx3emu_stats bcStats{}, mtStats{};
    vx3emu_get_stats(kBcDevice, &bcStats);
    vx3emu_get_stats(kMtDevice, &mtStats);
    QCOMPARE(mtStats.mt_entries, bcStats.bc_messages);   // the monitor kept up with all of it
    const double perSimSecond = double(bcStats.bc_messages) / perfSeconds();
    qInfo("throughput: %llu messages in %d s simulated (%.0f msg/s of bus time), %.3f s CPU: "
          "%.1f s simulated per CPU second, %.0f messages per CPU second "
          "(%.1f s per CPU second at one message every 22 us)",
          static_cast<unsigned long long>(bcStats.bc_messages), perfSeconds(), perSimSecond, cpu,
          perfSeconds() / cpu, double(bcStats.bc_messages) / cpu, double(bcStats.bc_messages) / cpu / 45455.0);
    QVERIFY(bcStats.bc_messages > 0);
}

QTEST_GUILESS_MAIN(TestPerf)
#include "tst_varnix3_perf.moc"

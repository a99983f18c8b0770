// A terminal's and a monitor's watchers polled every millisecond of a long run on the emulated
// bus, their thread held now and then before one of the poll's library calls, or between polls,
// for a while drawn at random (a machine that takes the watcher off the processor wherever it
// likes): shorter than a lap of the stack, over one, over several. Each row draws its holds from
// its own seed, so a failure repeats. Judged against the bus's own record: every record a message
// the bus carried, in order and at its time, every place where the trace lacks messages marked
// (the first record too), and the losses the watcher tells at the stop exactly those places.

#include "tests/shared/trace/watched_bus.h"
#include "tests/support/test_main.h"

#include <QRandomGenerator>
#include <QtTest>

#include <iterator>

using namespace fixture;

namespace {

// The library calls a terminal's or a monitor's poll makes.
const char* const kPollCalls[] = {"msp_ReadReg", "msp_RetrieveMessage", "msp_GetMessageStatus", "msp_GetVReg"};

// What the bus carries: a receive to terminal 5 and a broadcast synchronize every millisecond
// (a lap of the stack in 32 ms), or four receives to terminal 5 every 0.1 ms, which the bus
// cannot carry as fast: back to back (a lap in under 5 ms).
Bc startTraffic(bool backToBack)
{
    if (backToBack) {
        const Bc bc = openBc(4, 1, kUnit64us);
        for (int sa = 1; sa <= 4; ++sa)
            addMessage(bc, 1, 5, sa, 0, 2);
        startBc(bc, MSP_BC_REPEAT);
        return bc;
    }
    const Bc bc = openBc(2, 10, kUnit64us);
    addMessage(bc, 1, 5, 1, 0, 2, {}, 300);
    addMessage(bc, 12, 31, 0, 1, 0);
    startBc(bc, MSP_BC_REPEAT);
    return bc;
}

} // namespace

class TestReaderHeldAtRandom : public QObject {
    Q_OBJECT
private slots:
    void init() { startLibrary(); }
    void cleanup() { vx3emu_reset_library(); }
    void everyLossMarkedAndCounted_data();
    void everyLossMarkedAndCounted();
};

void TestReaderHeldAtRandom::everyLossMarkedAndCounted_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("adapter");
    QTest::addColumn<int>("field"); // the time tag's unit
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<int>("longestHoldUs");
    QTest::addColumn<bool>("backToBack");
    QTest::addColumn<quint32>("seed");
    const struct {
        const char* name;
        int field, unitUs, longestHoldUs;
    } tags[] = {
        // Holds within half the 2 us timer's round (131 ms), the time of every message told;
        // up to 300 ms on the 64 us timer.
        {"2 us tag", kUnit2us, 2, 60000},
        {"64 us tag", kUnit64us, 64, 300000},
    };
    const struct {
        const char* name;
        int device;
    } adapters[] = {{"PCI", -1}, {"USB", kUsbDevice}, {"VXI", kVxiDevice}};
    const quint32 seeds = quint32(qEnvironmentVariableIntValue("TAVRIN_RANDOM_HOLD_SEEDS"));
    for (const int mode : {2, 4})
        for (const auto& a : adapters)
            for (const auto& t : tags)
                for (const bool backToBack : {false, true})
                    for (quint32 seed = 1; seed <= (seeds > 0 ? seeds : 3u); ++seed)
                        QTest::addRow("%s, %s, %s, %s, seed %u", mode == 2 ? "terminal" : "monitor", a.name, t.name,
                                      backToBack ? "back to back" : "two a millisecond", seed)
                            << mode
                            << (a.device < 0                             ? adapter_of(uint16_t(mode))
                                : a.device == kUsbDevice && mode != 2 ? a.device + 1
                                                                        : a.device)
                            << t.field << t.unitUs << t.longestHoldUs << backToBack << seed;
}

void TestReaderHeldAtRandom::everyLossMarkedAndCounted()
{
    QFETCH(int, mode);
    QFETCH(int, adapter);
    QFETCH(int, field);
    QFETCH(int, unitUs);
    QFETCH(int, longestHoldUs);
    QFETCH(bool, backToBack);
    QFETCH(quint32, seed);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    Watched watched;
    if (mode == 2) {
        const Rt rt = openRt(5, false, 0, uint16_t(field), adapter);
        watched = {rt.handle, rt.stack};
    } else {
        const Mt mt = openMt(0, uint16_t(field), adapter);
        watched = {mt.handle, mt.commands};
    }
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    QCOMPARE(int(rec.watcher->device().stackSize()), 64);
    pollEveryMs(rec, 3);
    const Bc bc = startTraffic(backToBack);
    QRandomGenerator random(seed);
    for (int ms = 0; ms < 1500; ++ms) {
        vx3emu_advance(1000);
        if (random.bounded(25) == 0) {
            const uint64_t holdUs = 100 + random.bounded(longestHoldUs);
            if (random.bounded(4) == 0) {
                vx3emu_advance(holdUs); // between polls
            } else {
                const char* call = kPollCalls[random.bounded(int(std::size(kPollCalls)))];
                QCOMPARE(vx3emu_delay_call(call, 1 + random.bounded(6), holdUs), 0);
            }
        }
        rec.watcher->pollOnce();
        vx3emu_clear_faults();
    }
    stopAndJudgeFromTheRunsStart(rec, bc, uint64_t(unitUs));
}

TAVRIN_TEST_MAIN(TestReaderHeldAtRandom)
#include "tst_reader_held_at_random.moc"

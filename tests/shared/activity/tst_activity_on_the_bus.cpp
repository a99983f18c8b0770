// The statistics of a real run: the emulated bus controller runs a frame against two
// terminals and a missing one, the trace watcher of the watching device reads the
// adapter's records and hands them through its holder to the collector. The records the
// adapter writes must be counted where the counting rules put them.

#include "shared/activity/collector.h"
#include "shared/trace/device.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/stat_collector_holder.h"
#include "shared/trace/trace_watcher.h"
#include "tests/shared/activity/activity_probe.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace fixture;

namespace {

constexpr uint16_t BC = 1;
constexpr uint16_t MT = 4;
constexpr int kSecondRtDevice = 4;

// One message of the frame, with the receiving subaddress of an RT to RT transfer (the
// shared helper has no place for it).
void add(const Bc& bc, int type, int rt, int sa, int a5, int a6, int wc)
{
    std::vector<unsigned short> data(size_t(wc), 0x1234);
    msp_Message record{};
    msp_FormatMessage(&record, type, uchar(rt), uchar(sa), uchar(a5), ushort(a6), uchar(wc),
                      (type == 1 || type == 9) ? data.data() : nullptr, kChannelA);
    if (msp_GetLastError() != 0)
        qFatal("msp_FormatMessage type %d failed with %d", type, msp_GetLastError());
    const int msg = msp_CreateMessage(bc.handle, &record);
    if (msg == 0 || msp_AddMessage(bc.frame, msg, 0) != 0)
        qFatal("adding message failed with %d", msp_GetLastError());
}

} // namespace

class ActivityOnTheBusTest : public QObject {
    Q_OBJECT
private slots:
    void init() { startLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }
    void watched_frame_is_counted_where_it_ran_data();
    void watched_frame_is_counted_where_it_ran();
    void watcher_thread_feeds_the_collector_while_the_gui_evaluates();
};

void ActivityOnTheBusTest::watched_frame_is_counted_where_it_ran_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::newRow("monitor") << MT;
    QTest::newRow("bus controller") << BC;
}

void ActivityOnTheBusTest::watched_frame_is_counted_where_it_ran()
{
    QFETCH(uint16_t, mode);
    openRt(5);
    openRt(7, false, 0, kUnit2us, kSecondRtDevice);
    const Mt mt = openMt();
    const Bc bc = openBc(6);
    add(bc, 1, 5, 3, 0, 0, 2);   // BC to RT 5, subaddress 3
    add(bc, 2, 5, 7, 0, 0, 1);   // RT 5 to BC, subaddress 7
    add(bc, 1, 9, 1, 0, 0, 2);   // to terminal 9, which is not on the bus
    add(bc, 3, 7, 4, 5, 6, 3);   // RT 7 subaddress 4 to RT 5 subaddress 6
    add(bc, 6, 5, 31, 18, 0, 1); // mode code 18 (transmit last command) to RT 5
    add(bc, 9, 31, 2, 0, 0, 2);  // broadcast, subaddress 2

    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#1"), mode);
    collector.stateChanged(0);
    StatCollectorHolder holder;
    holder.set(&collector);
    trace::Device* device = mode == MT ? trace::createDevice(MT, mt.handle, mt.commands, nullptr)
                                       : trace::createDevice(BC, bc.handle, bc.frame, nullptr);
    trace::StackTrace trace(*device, device->mode());
    trace::ManualClock clock;
    trace::UpdateStackTrace watcher(&trace, device, &holder, &clock);
    watcher.startClocks();

    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(2000);
    watcher.pollOnce();
    QCOMPARE(trace.size(), 6u);

    QCOMPARE(fixture::describe(collector),
             QStringLiteral("bus{n6 na1 ok6 tx3 rx4} bus.in5{n2 ok2 rx2} bus.in9{n1 na1 rx1} bus.in31{n1 ok1 rx1} "
                            "bus.out5{n2 ok2 tx2} bus.out7{n1 ok1 tx1} "
                            "rt5{n4 ok4 tx2 rx2} rt5.in3{n1 ok1 rx1} rt5.in6{n1 ok1 rx1} rt5.out7{n1 ok1 tx1} "
                            "rt5.out31{n1 ok1 tx1} "
                            "rt7{n1 ok1 tx1} rt7.out4{n1 ok1 tx1} "
                            "rt9{n1 na1 rx1} rt9.in1{n1 na1 rx1} "
                            "rt31{n1 ok1 rx1} rt31.in2{n1 ok1 rx1}"));
    collector.evaluateAll();
    QCOMPARE(collector.busStat().lastActivity(), acNoAnswer); // the missing terminal outranks the rest
    QCOMPARE(collector.busStat().lastActivityFor(5, true), acValid);
    QCOMPARE(collector.rtStat(9).totalActivity(), acNoAnswer);
}

void ActivityOnTheBusTest::watcher_thread_feeds_the_collector_while_the_gui_evaluates()
{
    // The watcher's own thread counts under the holder's lock and the trace's mutex while
    // the GUI thread evaluates and sends signals to a slot that reads the counts: every
    // message the bus carried is counted once, and nobody waits for anybody for long.
    openRt(5);
    const Mt mt = openMt(0x1800, kUnit2us, kMtDevice, 0x0300, MSP_OPEN_BOARD_RAM);
    const Bc bc = openBc(1);
    add(bc, 1, 5, 3, 0, 0, 2);

    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#3"), MT);
    collector.stateChanged(0);
    int read_in_slot = 0;
    connect(&collector.busStat(), &ActivityDetailedStat::totalActivityChanged,
            [&] { read_in_slot += collector.rtStat(5).countersFor(3, true)[ActivityCounterSet::Valid].count > 0; });
    StatCollectorHolder holder;
    holder.set(&collector);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("run.trc")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::Device* device = trace::createDevice(MT, mt.handle, mt.commands, nullptr);
    trace::FileTrace trace(file, device->mode());
    trace::TraceCollector watcher(&trace, device, &holder);

    startBc(bc, MSP_BC_REPEAT); // one message every 24 us
    watcher.start();
    for (int step = 0; step < 200; ++step) {
        vx3emu_advance(500);
        collector.evaluateAll();
        QThread::usleep(200);
    }
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    QThread::msleep(20);
    watcher.stop();
    collector.evaluateAll();

    vx3emu_stats stats{};
    QCOMPARE(vx3emu_get_stats(kBcDevice, &stats), 0);
    QVERIFY(stats.bc_messages > 1000); // 100 ms of back-to-back messages
    QCOMPARE(uint64_t(trace.size()), stats.bc_messages);
    const QString n = QString::number(stats.bc_messages);
    const QString counted = QStringLiteral("n%1 ok%1 rx%1").arg(n);
    QCOMPARE(fixture::describe(collector),
             QStringLiteral("bus{%1} bus.in5{%1} rt5{%1} rt5.in3{%1}").arg(counted));
    QVERIFY(read_in_slot > 0);
}

TAVRIN_TEST_MAIN(ActivityOnTheBusTest)
#include "tst_activity_on_the_bus.moc"

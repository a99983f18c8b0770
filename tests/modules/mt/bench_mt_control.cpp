// The monitor's own start/stop path at the bus's ceiling, in real time on the emulated bus:
// a bus controller repeats the shortest legal message (a broadcast mode code without data
// word, one every 24 us) while a monitor device, opened through the monitor module with its
// window and run by its control, records it - into its stack ring, and into the whole-trace
// file ("Запомнить всю"). The window hands the control's statistics holder to the trace, so
// the attached collector counts every message the watcher read. Each run prints the messages produced and recorded (those
// the watcher handed to the statistics) and the process's CPU share; goal: nothing lost at
// no more than 10 % of one core. A run that lost messages says so in its output (the stop's
// report of the loss included) and goes on: nobody is there to close a box.
// Measure in a Release build folder: ctest -L perf -R bench_mt_control;
// TAVRIN_MT_BENCH_SECONDS changes the 60 s of each run.
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_window.h"
#include "tests/modules/mt/monitor_stand.h"
#include "tests/support/bench_measures.h"
#include "tests/support/printed_reports.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>

#include <atomic>

namespace {

class CountingCollector : public IBusStatCollector {
public:
    std::atomic<uint64_t> messages{0};
    void statMessage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) override { ++messages; }
    void stateChanged(int) override {}
};

uint64_t produced_by(int device)
{
    vx3emu_stats stats{};
    if (vx3emu_get_stats(device, &stats) != 0)
        qFatal("no statistics of device %d", device);
    return stats.bc_messages;
}

// The largest stacks the adapter's on-board memory holds: 4096 entries, 8K data words.
void largest_stacks(MTControl* control)
{
    MTConfig& config = mt_config_for_writing(control->config());
    config.comConf_.ramLocation = Conf::RamOnBoard;
    config.comConf_.timeQuant = Conf::TimeQuant_2usec;
    config.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_4096;
    config.stackSizes_.data = mt::StackSizes::MT_DSTACK_SIZE_8K;
}

void measure(fixture::MonitorStand& stand, const char* what)
{
    MTControl* control = stand.control();
    largest_stacks(control);
    CountingCollector collector;
    control->attachCollector(&collector);
    fixture::PrintedReports reports;

    const fixture::Bc bc = fixture::openBc(1);
    fixture::addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize" without data word

    const double cpu = fixture::process_cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    control->run(); // through the control, as the run command does
    QVERIFY(stand.record()->is_running());
    fixture::startBc(bc, MSP_BC_REPEAT);
    // The GUI thread goes on as in the program: the statistics timer, the view, events.
    while (wall.elapsed() < fixture::run_seconds("TAVRIN_MT_BENCH_SECONDS", 60) * 1000LL)
        QTest::qWait(100);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    QTest::qWait(20);
    control->stop();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double share = (fixture::process_cpu_seconds() - cpu) / seconds;
    control->detachCollector(&collector);

    const uint64_t produced = produced_by(fixture::kControllerAdapter);
    const uint64_t recorded = collector.messages;
    qInfo("%s: produced %llu, recorded %llu, lost %lld in %.1f s (%.0f/s); trace holds %u; "
          "CPU %.1f %% of one core (goal at most 10 %%: %s; zero loss: %s)",
          what, static_cast<unsigned long long>(produced), static_cast<unsigned long long>(recorded),
          static_cast<long long>(produced) - static_cast<long long>(recorded), seconds, double(produced) / seconds,
          control->traceControl()->trace() ? control->traceControl()->trace()->size() : 0u, share * 100,
          share <= 0.10 ? "met" : "missed", recorded == produced ? "met" : "missed");
    QVERIFY(produced > 0);
}

} // namespace

class BenchMtControl : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { vx3emu_reset_library(); }

    void intoTheStackRing()
    {
        fixture::MonitorStand stand(mko::core::WithWindow::yes, fixture::kMonitorAdapter, fixture::BusClock::real);
        QVERIFY(stand.ready());
        measure(stand, "monitor control, stack ring");
    }

    void intoTheWholeTraceFile()
    {
        fixture::MonitorStand stand(mko::core::WithWindow::yes, fixture::kMonitorAdapter, fixture::BusClock::real);
        QVERIFY(stand.ready());
        auto* window = dynamic_cast<MTWindow*>(stand.control()->window());
        QVERIFY(window);
        window->saveTrace_->setChecked(true);
        measure(stand, "monitor control, whole trace file");
    }
};

TAVRIN_TEST_MAIN(BenchMtControl)
#include "bench_mt_control.moc"

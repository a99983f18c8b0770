// The program at rest with a light bus: a bus controller repeating a frame of 4 messages
// every 10 ms (400 messages a second), a remote terminal answering them and a monitor
// watching them, each opened from the device tree in its window in the main window and run
// by its run command, on the emulated bus with its real clock. The event loop runs as in
// the program for a fixed time; the benchmark prints the process's CPU share (goal: at
// most 5 % of one core), the share of each thread with its wake-ups, and the resident
// memory after a warm-up and at the end (goal: flat), with the machine's load average and
// the floor that the polling threads' wake-ups alone set on this machine.
// Measure in a Release build folder: ctest -L perf -R bench_program_load;
// TAVRIN_LOAD_BENCH_SECONDS changes the 120 s of the run (up to an hour through ctest; run
// alone beyond 280 s, it needs QTEST_FUNCTION_TIMEOUT in milliseconds as well).
#include "framework/core/MKOApplication.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/bench_measures.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/printed_reports.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

using namespace mko::core;

namespace {

// Bytes of the heap in use: its growth, unlike the resident memory's, is not blurred by
// pages the allocator keeps or the kernel has not taken back.
long long heap_in_use()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

struct ThreadUse {
    QByteArray name;
    double cpu = 0; // seconds
    long wakeups = 0; // voluntary context switches
};

// Every thread of the process by its id.
QMap<QString, ThreadUse> thread_uses()
{
    QMap<QString, ThreadUse> uses;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
        if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('('), close = text.lastIndexOf(')');
        ThreadUse use;
        use.name = text.mid(open + 1, close - open - 1);
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        // Fields 14 and 15 of the line (user and system time) are 11 and 12 after the name.
        use.cpu = (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                use.wakeups = line.mid(24).trimmed().toLong();
        uses.insert(tid, use);
    }
    return uses;
}

// The share of one core that `threads` threads take that do nothing but wake every
// millisecond for `seconds`: the floor under a run whose devices each poll that often, set
// by what a wake-up costs on this machine.
double sleeping_threads_share(int threads, int seconds)
{
    const double cpu = fixture::process_cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> sleepers;
    for (int i = 0; i < threads; ++i)
        sleepers.emplace_back([seconds] {
            const timespec millisecond{0, 1000000};
            for (int k = 0; k < seconds * 1000; ++k)
                clock_nanosleep(CLOCK_MONOTONIC, 0, &millisecond, nullptr);
        });
    for (std::thread& sleeper : sleepers)
        sleeper.join();
    return (fixture::process_cpu_seconds() - cpu) / (double(wall.nsecsElapsed()) / 1e9);
}

// 4 messages to terminal 5 (a receive of 3 words, a transmit of 4, a receive of 32 and the
// mode code "transmit status word"), repeated every 10 ms without end.
void write_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 0));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, 0));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 3, 0, 0), 0x0080, 0));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 0, 2, 1), 0x0080, 0));
    config.behaviour.repeatePassCount = 0;
    config.behaviour.period = 100;
    mko::io::save_device_config(&config, file);
}

void write_rt_config(const QString& file)
{
    RTConfig config;
    config.AllConf_.set_rtAddrv(5);
    config.AllConf_.set_sendOS_(true);
    mko::io::save_device_config(&config, file);
}

} // namespace

class BenchProgramLoad : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase()
    {
        vx3emu_reset_library();
        set_cash_option(CashOption::automatic);
    }

    void controllerTerminalAndMonitorRunning()
    {
        QTemporaryDir dir;
        const QString bc_config = dir.filePath(QStringLiteral("frame.bccfg"));
        const QString rt_config = dir.filePath(QStringLiteral("terminal.rtcfg"));
        write_bc_config(bc_config);
        write_rt_config(rt_config);
        // The program's debug lines would count against QtTest's limit of messages, which a
        // long run on a loaded machine can reach: the report after it would be dropped.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        // The controller's poll thread and the three devices' watchers.
        constexpr int kPollingThreads = 4;
        const double floor = sleeping_threads_share(kPollingThreads, 5);

        fixture::start_simulated_adapters(fixture::BusClock::real);
        fixture::OpenProject project;
        QVERIFY(project.is_open());
        QVERIFY(project.application().init());
        fixture::ScopedQuestion yes([](QWidget*, const QString&, const QString&) { return true; });
        fixture::PrintedReports told; // a report in the output, never a box nobody closes
        MainWindow window;
        window.show();

        QList<DeviceInfo*> records;
        for (uint16_t mode : {uint16_t(2), uint16_t(4), uint16_t(1)}) {
            DeviceInfo* record =
                fixture::record_of_adapter(*project.application().device_mgr(), fixture::adapter_of(mode));
            QVERIFY(record);
            mko::DevConfigID config("", "", -1);
            QVERIFY(window.deviceTree()->openDevice(record, mode, &config, false));
            if (mode == 1)
                record->control()->load_config_from_file(bc_config);
            if (mode == 2)
                record->control()->load_config_from_file(rt_config);
            records << record;
        }
        for (DeviceInfo* record : records) {
            record->commands()->run_command()->exec();
            QVERIFY(record->is_running());
        }

        // Warm-up: the windows drawn, the traces' rings filled, the caches of the heap settled.
        QTest::qWait(10000);
        const QString load_before = fixture::load_average();
        const qint64 rss_before = fixture::resident_kib();
        const long long heap_before = heap_in_use();
        const QMap<QString, ThreadUse> threads_before = thread_uses();
        const double cpu = fixture::process_cpu_seconds();
        QElapsedTimer wall;
        wall.start();
        qint64 rss_peak = rss_before;
        for (int second = 1; wall.elapsed() < fixture::run_seconds("TAVRIN_LOAD_BENCH_SECONDS", 120) * 1000LL; ++second) {
            QTest::qWait(1000);
            rss_peak = qMax(rss_peak, fixture::resident_kib());
            if (second % 60 == 0) // the course of a long run: a slow rise shows as a trend
                qInfo("  after %3d s: RSS %lld kB, heap in use %+lld bytes", second, fixture::resident_kib(),
                      heap_in_use() - heap_before);
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double share = (fixture::process_cpu_seconds() - cpu) / seconds;
        const qint64 rss_after = fixture::resident_kib();
        const long long heap_after = heap_in_use();
        const QMap<QString, ThreadUse> threads_after = thread_uses();
        for (DeviceInfo* record : records)
            QVERIFY2(record->is_running(), record->mko_dev()->id_string().c_str());
        vx3emu_stats stats{};
        QCOMPARE(vx3emu_get_stats(fixture::kBcDevice, &stats), 0);

        qInfo("BC 4 messages / 10 ms, RT, monitor, in their windows: %.1f s, %llu messages on the bus in all",
              seconds, static_cast<unsigned long long>(stats.bc_messages));
        for (auto it = threads_after.cbegin(); it != threads_after.cend(); ++it) {
            const ThreadUse before = threads_before.value(it.key());
            const double used = it->cpu - before.cpu;
            const long wakeups = it->wakeups - before.wakeups;
            if (used > 0.005 * seconds || wakeups > 10 * seconds)
                qInfo("  thread %-16s %5.1f %% of one core, %6.0f wake-ups/s", it->name.constData(),
                      used / seconds * 100, double(wakeups) / seconds);
        }
        const double growth_mb_per_hour = double(rss_after - rss_before) / 1024.0 * 3600.0 / seconds;
        qInfo("CPU %.1f %% of one core (goal at most 5 %%: %s); RSS %lld kB -> %lld kB (peak %lld), %+.2f MB/h; "
              "heap in use %+lld bytes, %+.2f MB/h (goal flat); load average %s -> %s",
              share * 100, share <= 0.05 ? "met" : "missed", rss_before, rss_after, rss_peak, growth_mb_per_hour,
              heap_after - heap_before, double(heap_after - heap_before) / 1048576.0 * 3600.0 / seconds,
              qPrintable(load_before), qPrintable(fixture::load_average()));
        qInfo("  the floor: %d threads that only wake every millisecond take %.1f %% of one core here",
              kPollingThreads, floor * 100);
        for (DeviceInfo* record : records)
            record->commands()->stop_command()->exec();
        // The controller's whole trace against what it sent: a roll-over mark where nothing
        // was lost would show here.
        auto* controller = dynamic_cast<trace::IControlledWin*>(records.last()->control()->window());
        trace::Trace* kept = controller ? controller->traceView()->trace() : nullptr;
        QVERIFY(kept);
        int marks = 0;
        trace::Message message;
        for (unsigned i = 0; i < kept->size(); ++i)
            if (kept->message(i, message) && message.isRollOver())
                ++marks;
        QCOMPARE(vx3emu_get_stats(fixture::kBcDevice, &stats), 0);
        qInfo("the controller's trace holds %u of the %llu messages it sent, %d with the roll-over mark", kept->size(),
              static_cast<unsigned long long>(stats.bc_messages), marks);
        // Nothing went wrong. A loss a loaded machine caused was printed above as the stop told
        // it, and the figures stand beside it: a benchmark reports it and goes on.
        QVERIFY2(told.besides_losses().isEmpty(), qPrintable(told.besides_losses().join(QLatin1Char('\n'))));
    }
};

TAVRIN_TEST_MAIN(BenchProgramLoad)
#include "bench_program_load.moc"

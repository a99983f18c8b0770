// The watcher at the bus's ceiling, in real time on the emulated bus:
//  - a bus controller repeats the shortest legal message (a broadcast mode code without
//    data word, one every 24 us) while a monitor records all of it into a trace file,
//    or into its stack ring;
//  - a bus controller repeats a 32-word receive to a terminal that records it.
// Each run checks that nothing was lost and prints the process's CPU share, whether it
// meets the goal of 10 % of one core, and the gaps between polls. Two baselines tell the
// watcher's own share from the rest: a thread that only wakes every millisecond, and the
// bus alone (a thread that drains the monitor every millisecond) - the emulated adapters
// run inside the watcher's calls and cost CPU too.
// The monitor runs again beside a CPU hog (busy loops in child processes on every core but
// one): whatever is lost then must be marked where it happened, and no time may jump
// without the mark; the loss, CPU share and poll gaps are printed.
// Measure in a Release build folder: ctest -L perf; TAVRIN_TRACE_BENCH_SECONDS changes
// the 60 s of each run.
#include "shared/trace/device.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/trace_watcher.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/bench_measures.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace fixture;

namespace {

int runSeconds()
{
    return run_seconds("TAVRIN_TRACE_BENCH_SECONDS", 60);
}

// Busy loops in child processes on every core but one while it lives: the machine a loaded
// workstation is. Children, so that the process's own CPU figures stay the watcher's.
class CpuHog {
public:
    CpuHog()
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i + 1 < cores; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                children_.push_back(child);
        }
        qInfo("CPU hog: %d busy processes on %u cores", int(children_.size()), cores);
    }
    ~CpuHog()
    {
        for (const pid_t child : children_)
            kill(child, SIGKILL);
        for (const pid_t child : children_)
            waitpid(child, nullptr, 0);
    }
    CpuHog(const CpuHog&) = delete;
    CpuHog& operator=(const CpuHog&) = delete;

private:
    std::vector<pid_t> children_;
};

class CountingCollector : public IBusStatCollector {
public:
    std::atomic<uint64_t> messages{0};
    void statMessage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) override { ++messages; }
    void stateChanged(int) override {}
};

// A watcher that notes when each of its polls starts.
template <class Watcher>
class TimedWatcher : public Watcher {
public:
    template <class TraceKind>
    TimedWatcher(TraceKind* trace, trace::Device* device, StatCollectorHolder* holder, size_t expectedPolls)
        : Watcher(trace, device, holder)
    {
        starts_.reserve(expectedPolls);
        clock_.start();
    }
    ~TimedWatcher() override { this->stop(); } // before the notes go

    bool handleNewMsgs() override
    {
        starts_.push_back(clock_.nsecsElapsed());
        return Watcher::handleNewMsgs();
    }

    // Microseconds between consecutive polls, sorted; read after stop().
    std::vector<double> gaps() const
    {
        std::vector<double> all;
        for (size_t i = 1; i < starts_.size(); ++i)
            all.push_back(double(starts_[i] - starts_[i - 1]) / 1000.0);
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    QElapsedTimer clock_;
    std::vector<qint64> starts_;
};

struct Figures {
    double cpuShare = 0; // of one core
    double seconds = 0;
    std::vector<double> gapsUs;

    double gap(double quantile) const
    {
        return gapsUs.empty() ? 0 : gapsUs[std::min(gapsUs.size() - 1, size_t(quantile * double(gapsUs.size())))];
    }
    void print(const char* what, uint64_t messages, uint64_t lost = 0) const
    {
        qInfo("%s: %llu in %.1f s (%.0f/s), %llu lost, CPU %.1f %% of one core (goal at most 10 %%: %s), "
              "poll gap p50 %.0f us, p99 %.0f us, max %.0f us",
              what, static_cast<unsigned long long>(messages), seconds, double(messages) / seconds,
              static_cast<unsigned long long>(lost), cpuShare * 100, cpuShare <= 0.10 ? "met" : "missed", gap(0.5),
              gap(0.99), gapsUs.empty() ? 0 : gapsUs.back());
    }
};

// Runs `watcher` beside the started bus for the run's length, then stops the bus
// controller, lets the last messages in and stops the watcher.
template <class Watcher>
Figures record(TimedWatcher<Watcher>& watcher, const Bc& bc)
{
    const double cpu = process_cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    watcher.start(QThread::TimeCriticalPriority); // as the trace control starts it
    startBc(bc, MSP_BC_REPEAT);
    QThread::sleep(unsigned(runSeconds()));
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    QThread::msleep(20);
    watcher.stop();
    Figures f;
    f.seconds = double(wall.nsecsElapsed()) / 1e9;
    f.cpuShare = (process_cpu_seconds() - cpu) / f.seconds;
    f.gapsUs = watcher.gaps();
    return f;
}

uint64_t producedBy(int device)
{
    vx3emu_stats stats{};
    if (vx3emu_get_stats(device, &stats) != 0)
        qFatal("no statistics of device %d", device);
    return stats.bc_messages;
}

// The monitor's largest stack: 4096 entries, about 98 ms of the busiest bus.
Mt largestMonitor()
{
    return openMt(0x1800, kUnit2us, kMtDevice, 0x0300, MSP_OPEN_BOARD_RAM);
}

Bc shortestMessages()
{
    const Bc bc = openBc(1);
    addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize" without data word
    return bc;
}

// Reads the records straight from the file: every record's roll-over mark and the
// time from the record before it.
struct FileCheck {
    uint64_t records = 0;
    uint64_t rollOvers = 0;
    // Times that are not `step` after the record before on a record without the roll-over
    // mark (a loss may change the step only where it is marked); 0: not checked.
    uint64_t unmarkedOtherSteps = 0;
};

FileCheck checkFile(const QString& name, uint64_t step)
{
    FileCheck check;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(trace::FileTrace::kHeaderSize))
        qFatal("cannot read %s", qPrintable(name));
    const qint64 chunk = trace::FileTrace::kRecordSize * 65536;
    uint64_t previous = 0;
    for (;;) {
        const QByteArray bytes = file.read(chunk);
        if (bytes.isEmpty())
            break;
        for (qint64 at = 0; at + trace::FileTrace::kRecordSize <= bytes.size(); at += trace::FileTrace::kRecordSize) {
            trace::Message m;
            trace::FileTrace::unpack(bytes.constData() + at, m);
            if (m.isRollOver())
                ++check.rollOvers;
            if (step != 0 && check.records > 0 && m.time - previous != step && !m.isRollOver())
                ++check.unmarkedOtherSteps;
            previous = m.time;
            ++check.records;
        }
    }
    return check;
}

// The file holds exactly the recorded messages, and a loss, when the machine starved the
// watcher for longer than the adapter's stack lasts, is marked where it happened.
void checkRecording(const QFile& file, uint64_t produced, uint64_t recorded, uint64_t step)
{
    QCOMPARE(file.size(), qint64(48 + 88 * recorded));
    const FileCheck check = checkFile(file.fileName(), step);
    qInfo("roll-over marks in the file: %llu, unmarked other steps: %llu",
          static_cast<unsigned long long>(check.rollOvers), static_cast<unsigned long long>(check.unmarkedOtherSteps));
    QCOMPARE(check.records, recorded);
    QCOMPARE(check.unmarkedOtherSteps, uint64_t(0));
    if (recorded < produced)
        QVERIFY2(check.rollOvers > 0, "messages were lost without a roll-over mark");
    else
        QCOMPARE(check.rollOvers, uint64_t(0));
}

} // namespace

class BenchTraceWatcher : public QObject {
    Q_OBJECT
private slots:
    void init() { startLibrary(false); } // the real clock: the bus runs as time passes
    void cleanupTestCase() { vx3emu_reset_library(); }
    void wakeUpsAlone();
    void busAlone();
    void monitorIntoFile();
    void monitorIntoRing();
    void monitorIntoFileBesideCpuHog();
    void monitorIntoRingBesideCpuHog();
    void terminalIntoFile();
};

namespace {

// Measures `body` run by a thread of the watcher's priority for the run's length.
template <class Body>
Figures runThread(Body body, std::atomic<bool>& stop, const std::function<void()>& startBus,
                  const std::function<void()>& stopBus)
{
    std::unique_ptr<QThread> thread(QThread::create(body));
    const double cpu = process_cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    thread->start(QThread::TimeCriticalPriority);
    startBus();
    QThread::sleep(unsigned(runSeconds()));
    stopBus();
    QThread::msleep(20);
    stop = true;
    thread->wait();
    Figures f;
    f.seconds = double(wall.nsecsElapsed()) / 1e9;
    f.cpuShare = (process_cpu_seconds() - cpu) / f.seconds;
    return f;
}

} // namespace

void BenchTraceWatcher::wakeUpsAlone()
{
    // What this machine charges for waking a thread a thousand times a second.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> wakeUps{0};
    const Figures f = runThread(
        [&] {
            while (!stop) {
                ++wakeUps;
                QThread::usleep(1000);
            }
        },
        stop, [] {}, [] {});
    f.print("wake-ups alone (1 ms sleeps, no bus)", wakeUps);
}

void BenchTraceWatcher::busAlone()
{
    const Mt mt = largestMonitor();
    const Bc bc = shortestMessages();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> drained{0};
    // What any poller of the bus costs: the emulated engines catch up inside its calls.
    const Figures f = runThread(
        [&] {
            msp_Message m{};
            while (!stop) {
                while (msp_RetrieveMessage(mt.commands, MSP_NEXT_MESSAGE, &m) == 0)
                    ++drained;
                QThread::usleep(1000);
            }
        },
        stop, [&] { startBc(bc, MSP_BC_REPEAT); }, [&] { msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE); });
    // A baseline only: what a thread of the same priority loses on this machine.
    f.print("bus alone (monitor drained, nothing recorded)", drained, producedBy(kBcDevice) - drained);
}

namespace {

// The monitor into a trace file; `lossless` when nothing may be lost.
void monitorIntoFileRun(const char* what, bool lossless)
{
    const Mt mt = largestMonitor();
    const Bc bc = shortestMessages();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("ceiling.mttrc")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 4);
    StatCollectorHolder holder;
    CountingCollector collector;
    holder.set(&collector);
    TimedWatcher<trace::TraceCollector> watcher(&trace, trace::createDevice(4, mt.handle, mt.commands, nullptr),
                                                &holder, size_t(runSeconds()) * 1100);
    std::atomic<int> errors{0};
    QObject::connect(&watcher, &MTTraceWatcher::error, [&](const QString& text) {
        ++errors;
        qWarning("watcher: %s", qPrintable(text));
    });
    const Figures f = record(watcher, bc);
    const uint64_t produced = producedBy(kBcDevice);
    const uint64_t recorded = trace.size();
    f.print(what, recorded, produced - recorded);
    checkRecording(file, produced, recorded, 24);
    QCOMPARE(errors.load(), 0);
    QVERIFY(!watcher.incomplete());
    QCOMPARE(collector.messages.load(), recorded);
    if (lossless)
        QCOMPARE(recorded, produced); // the goal: nothing lost
}

// The monitor into its stack ring; `lossless` when nothing may be lost.
void monitorIntoRingRun(const char* what, bool lossless)
{
    const Mt mt = largestMonitor();
    const Bc bc = shortestMessages();
    trace::Device* device = trace::createDevice(4, mt.handle, mt.commands, nullptr);
    trace::StackTrace ring(*device, 4);
    StatCollectorHolder holder;
    CountingCollector collector;
    holder.set(&collector);
    TimedWatcher<trace::UpdateStackTrace> watcher(&ring, device, &holder, size_t(runSeconds()) * 1100);
    std::atomic<int> errors{0};
    QObject::connect(&watcher, &MTTraceWatcher::error, [&](const QString&) { ++errors; });
    const Figures f = record(watcher, bc);
    const uint64_t produced = producedBy(kBcDevice);
    const uint64_t recorded = collector.messages.load();
    f.print(what, recorded, produced - recorded);
    QCOMPARE(errors.load(), 0);
    QCOMPARE(ring.size(), 4096u);
    std::vector<trace::Message> entries(ring.size());
    QVERIFY(ring.readMessages(0, ring.size(), entries.data()));
    for (size_t i = 1; i < entries.size(); ++i)
        if (!entries[i].isRollOver()) // the ring's times keep the bus's 24 us step
            QCOMPARE(entries[i].time - entries[i - 1].time, uint64_t(24));
    if (lossless)
        QCOMPARE(recorded, produced); // the goal: nothing lost
}

} // namespace

void BenchTraceWatcher::monitorIntoFile()
{
    monitorIntoFileRun("monitor into a trace file", true);
}

void BenchTraceWatcher::monitorIntoFileBesideCpuHog()
{
    const CpuHog hog;
    monitorIntoFileRun("monitor into a trace file beside a CPU hog (goal: nothing lost)", false);
}

void BenchTraceWatcher::monitorIntoRingBesideCpuHog()
{
    const CpuHog hog;
    monitorIntoRingRun("monitor into its stack ring beside a CPU hog (goal: nothing lost)", false);
}

void BenchTraceWatcher::monitorIntoRing()
{
    monitorIntoRingRun("monitor into its stack ring", true);
}

void BenchTraceWatcher::terminalIntoFile()
{
    const Rt rt = openRt(5); // 64 entries: 45 ms of these messages
    const Bc bc = openBc(1);
    addMessage(bc, 1, 5, 1, 0, 32);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("terminal.rttrc")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::FileTrace trace(file, 2);
    StatCollectorHolder holder;
    CountingCollector collector;
    holder.set(&collector);
    TimedWatcher<trace::TraceCollector> watcher(&trace, trace::createDevice(2, rt.handle, rt.stack, nullptr),
                                                &holder, size_t(runSeconds()) * 1100);
    std::atomic<int> errors{0};
    QObject::connect(&watcher, &MTTraceWatcher::error, [&](const QString&) { ++errors; });
    const Figures f = record(watcher, bc);
    const uint64_t produced = producedBy(kBcDevice);
    const uint64_t recorded = trace.size();
    f.print("terminal answering 32-word receives, into a trace file", recorded, produced - recorded);
    checkRecording(file, produced, recorded, 0);
    QCOMPARE(errors.load(), 0);
    QCOMPARE(collector.messages.load(), recorded);
    QCOMPARE(recorded, produced); // the goal: nothing lost
}

TAVRIN_TEST_MAIN(BenchTraceWatcher)
#include "bench_trace_watcher.moc"

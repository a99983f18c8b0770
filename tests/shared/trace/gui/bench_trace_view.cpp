// Benchmarks of the trace view over a large trace file (Release build, ctest -L perf):
//  - opening a file of TAVRIN_BENCH_MESSAGES records (10 M by default) to its first screen;
//  - End, Page Down and Page Up;
//  - memory after opening and scrolling, against a file of a tenth of the size;
//  - a search that finds a match near the end;
//  - following a trace that grows at the bus's ceiling (one message every 24 µs, appended
//    each millisecond by a writer thread as the watcher does), GUI thread CPU time.
// Figures go to the output; the checks are the goals, so a slow machine shows up as a failure.

#include "shared/trace/file_trace.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/search_criteria.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/support/bench_measures.h"
#include "tests/support/printed_reports.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QtTest>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <ctime>
#include <unistd.h>

namespace {

unsigned bench_messages()
{
    const QByteArray value = qgetenv("TAVRIN_BENCH_MESSAGES");
    return value.isEmpty() ? 10000000u : value.toUInt();
}

double resident_mb()
{
    return double(fixture::resident_kib()) / 1024.0;
}

double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The fixture's 17 kinds of message over and over; RT 30 (the search's target) only in
// the record before the last.
trace::Message message_at(const std::vector<trace::Message>& kinds, unsigned i, unsigned n)
{
    trace::Message m = kinds[i % kinds.size()];
    m.time = uint64_t(i) * 24;
    if (i == n - 2)
        m.command = fixture::cmd(30, 0, 1, 1);
    return m;
}

std::vector<trace::Message> fixture_kinds()
{
    const auto fixtureTrace = fixture::fixture_trace(4);
    std::vector<trace::Message> kinds(fixtureTrace->size());
    for (unsigned i = 0; i < kinds.size(); ++i)
        fixtureTrace->message(i, kinds[i]);
    return kinds;
}

// Writes the records straight into the file in large blocks (a trace file of n records).
void write_big_file(const QString& path, unsigned n)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
            qFatal("cannot create %s", qPrintable(path));
        trace::FileTrace header(file, 4);
        header.setBaseTime(QDateTime(QDate(2026, 2, 3), QTime(9, 0), Qt::UTC));
    }
    QFile file(path);
    if (!file.open(QIODevice::Append))
        qFatal("cannot append to %s", qPrintable(path));
    const auto kinds = fixture_kinds();
    QByteArray block;
    const unsigned perBlock = 65536;
    for (unsigned first = 0; first < n; first += perBlock) {
        const unsigned count = std::min(perBlock, n - first);
        block.resize(int(count) * trace::FileTrace::kRecordSize);
        for (unsigned k = 0; k < count; ++k)
            trace::FileTrace::pack(message_at(kinds, first + k, n), block.data() + k * trace::FileTrace::kRecordSize);
        if (file.write(block) != block.size())
            qFatal("write failed");
    }
}

struct Opened {
    QFile file;
    std::unique_ptr<trace::FileTrace> trace;
};

// Milliseconds of one scroll code, the median of five.
double scroll_ms(TraceView& view, int code, int before)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        // A button takes no new press during its 100 ms press animation.
        QTest::qWait(120);
        if (before) {
            view.triggerAction(before);
            QTest::qWait(120);
        }
        QElapsedTimer clock;
        clock.start();
        view.triggerAction(code);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

} // namespace

class TraceViewBench : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void openAndScroll();
    void searchFindsTheMatchNearTheEnd();
    void followAtTheBusCeiling();

private:
    QTemporaryDir dir_;
    QString big_;
    QString small_;
    unsigned n_ = 0;
};

void TraceViewBench::initTestCase()
{
    n_ = bench_messages();
    big_ = dir_.filePath(QStringLiteral("big.mttrc"));
    small_ = dir_.filePath(QStringLiteral("small.mttrc"));
    QElapsedTimer clock;
    clock.start();
    write_big_file(big_, n_);
    write_big_file(small_, n_ / 10);
    qInfo("files written: %u and %u records in %.1f s", n_, n_ / 10, double(clock.elapsed()) / 1000);
}

void TraceViewBench::openAndScroll()
{
    fixture::PrintedReports reports; // a trace that cannot be read is told in the output, not in a box
    for (const QString& path : {small_, big_}) {
        const double before = resident_mb();
        TraceView view;
        view.resize(view.width(), 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        Opened opened;
        QElapsedTimer clock;
        clock.start();
        opened.file.setFileName(path);
        QVERIFY(opened.file.open(QIODevice::ReadOnly));
        opened.trace = std::make_unique<trace::FileTrace>(opened.file, 0);
        view.setTrace(opened.trace.get());
        view.repaint();
        const double openMs = double(clock.nsecsElapsed()) / 1e6;

        const double endMs = scroll_ms(view, 6, 5);
        const double pageDownMs = scroll_ms(view, 3, 5); // from the top: End left the down buttons off
        view.triggerAction(6);
        const double pageUpMs = scroll_ms(view, 4, 0);
        view.setTrace(nullptr);
        const double after = resident_mb();
        qInfo("%u records: open to first screen %.2f ms; End %.2f ms, Page Down %.2f ms, Page Up %.2f ms "
              "(median of 5, %d lines on screen); resident memory %.1f MB before, %.1f MB after",
              opened.trace->size(), openMs, endMs, pageDownMs, pageUpMs, view.visibleLineCount(), before, after);
        QVERIFY2(openMs < 200, "open to the first screen within 0.2 s");
        QVERIFY2(endMs < 50 && pageDownMs < 50 && pageUpMs < 50, "End, Page Down and Page Up within 50 ms");
        QVERIFY2(after - before < 20, "memory does not grow with the file");
    }
    QCOMPARE(reports.texts, QStringList());
}

void TraceViewBench::searchFindsTheMatchNearTheEnd()
{
    Opened opened;
    opened.file.setFileName(big_);
    QVERIFY(opened.file.open(QIODevice::ReadOnly));
    opened.trace = std::make_unique<trace::FileTrace>(opened.file, 0);
    trace::SearchMsgParams params;
    params.rt = 30;
    const auto criterion = trace::make_criteria(4, params);
    const double before = resident_mb();
    QElapsedTimer clock;
    clock.start();
    const int found = opened.trace->findMessage(0, *criterion);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    qInfo("search over %u records: found %d in %.2f s (%.1f M records/s); memory %+.1f MB", n_, found, seconds,
          double(n_) / seconds / 1e6, resident_mb() - before);
    QCOMPARE(found, int(n_ - 2));
    QVERIFY2(seconds < 2.0, "search over the whole file within 2 s");
}

void TraceViewBench::followAtTheBusCeiling()
{
    const int seconds = qEnvironmentVariableIsSet("TAVRIN_BENCH_SECONDS")
                            ? qEnvironmentVariableIntValue("TAVRIN_BENCH_SECONDS")
                            : 10;
    QFile file(dir_.filePath(QStringLiteral("growing.mttrc")));
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    trace::FileTrace growing(file, 4);
    fixture::PrintedReports reports;
    TraceView view;
    view.resize(view.width(), 800);
    view.setTrace(&growing);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.triggerAction(6); // follow

    const auto kinds = fixture_kinds();
    std::atomic<bool> stop{false};
    std::atomic<unsigned> written{0};
    // 41,667 messages a second: 42 or 41 every millisecond, under the trace's lock, then
    // dataChanged() after the lock is released, as the watcher does.
    std::thread writer([&] {
        QElapsedTimer clock;
        clock.start();
        unsigned i = 0;
        while (!stop.load()) {
            const unsigned due = unsigned(clock.nsecsElapsed() / 24000);
            {
                QMutexLocker lock(growing.mutex());
                for (; i < due; ++i)
                    growing.write(message_at(kinds, i, 0));
                growing.flush();
            }
            written.store(i);
            emit growing.dataChanged();
            usleep(1000);
        }
    });
    const double cpuBefore = thread_cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    int lastSeen = 0;
    while (wall.elapsed() < seconds * 1000) {
        QTest::qWait(100);
        lastSeen = view.messageAtLine(view.visibleLineCount() - 1);
    }
    const double cpu = thread_cpu_seconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000;
    stop.store(true);
    writer.join();
    const double share = 100.0 * cpu / elapsed;
    qInfo("follow: %u messages in %.1f s (%.0f/s); GUI thread CPU %.2f s = %.1f %% of one core; last message on "
          "screen %d",
          written.load(), elapsed, double(written.load()) / elapsed, cpu, share, lastSeen);
    QVERIFY(view.follow());
    QVERIFY(lastSeen > int(written.load()) - 50000); // the view kept up (within about a second)
    QVERIFY2(share < 20.0, "GUI thread below 20 % of one core while following");
    view.setTrace(nullptr);
    QCOMPARE(reports.texts, QStringList());
}

// The view needs widgets but none of the program's start-up registrations, so the
// benchmark builds with the trace libraries alone.
int main(int argc, char** argv)
{
    fixture::isolate_environment();
    QApplication app(argc, argv);
    TraceViewBench bench;
    return QTest::qExec(&bench, argc, argv);
}
#include "bench_trace_view.moc"

// Throughput of the trace text export: a whole-trace file of mixed formats exported at
// width 46 with the errors lines. Prints messages per second and the resident memory
// along the way (it must stay flat). Run in a Release build:
//   TAVRIN_BENCH_MESSAGES=10000000 ctest -L perf -R bench_trace_text_export -V

#include "shared/trace/file_trace.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace_text_export.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <unistd.h>

namespace {

// CPU seconds of this process (user and system): on a loaded machine the wall clock
// also counts the time other processes had the cores.
double cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

qint64 resident_kib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Samples the resident memory ten times during the export.
class MemoryProgress : public trace::IProgress {
public:
    void setRange(int, int maximum) override { step_ = qMax(1, maximum / 10); }
    void setValue(int value) override
    {
        if (value % step_ == 0)
            samples << resident_kib();
    }
    bool wasCanceled() override { return false; }
    QList<qint64> samples;

private:
    int step_ = 1;
};

} // namespace

class TraceTextExportBench : public QObject {
    Q_OBJECT

private slots:
    void exportWholeTraceFile()
    {
        const qint64 n = qEnvironmentVariableIsSet("TAVRIN_BENCH_MESSAGES")
                             ? qEnvironmentVariable("TAVRIN_BENCH_MESSAGES").toLongLong()
                             : 10000000;
        QTemporaryDir dir;
        QFile traceFile(dir.filePath(QStringLiteral("bench.bctrc")));
        QVERIFY(traceFile.open(QIODevice::ReadWrite));
        trace::FileTrace fileTrace(traceFile, 1);
        // TAVRIN_BENCH_MEMORY=1: the same messages in memory, to tell reading from rendering.
        fixture::MemoryTrace memoryTrace(1, fileTrace.baseTime());
        const bool inMemory = qEnvironmentVariableIntValue("TAVRIN_BENCH_MEMORY") != 0;

        // Mixed formats: the fixture's messages over and over, 1 ms apart.
        auto fixture = fixture::fixture_trace(1);
        QVector<trace::Message> pattern;
        for (unsigned i = 0; i < fixture->size(); ++i) {
            trace::Message m;
            QVERIFY(fixture->message(i, m));
            pattern << m;
        }
        {
            QMutexLocker lock(fileTrace.mutex());
            for (qint64 i = 0; i < n; ++i) {
                trace::Message m = pattern[int(i % pattern.size())];
                m.time = uint64_t(i) * 1000;
                if (inMemory)
                    memoryTrace.add(m);
                else if (!fileTrace.write(m))
                    QFAIL("cannot write the trace file");
            }
            QVERIFY(fileTrace.flush());
        }
        trace::Trace& trace = inMemory ? static_cast<trace::Trace&>(memoryTrace) : fileTrace;

        const QString out = dir.filePath(QStringLiteral("bench.txt"));
        MemoryProgress progress;
        const qint64 before = resident_kib();
        QElapsedTimer timer;
        const double cpuStart = cpu_seconds();
        timer.start();
        QVERIFY(export_trace_as_text(trace, 1, 46, true, out, progress));
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpu = cpu_seconds() - cpuStart;
        const qint64 bytes = QFileInfo(out).size();

        qInfo("%s trace, messages: %lld, seconds: %.2f, messages/s: %.0f, text: %.1f MB (%.1f MB/s)", inMemory ? "memory" : "file", n, seconds,
              double(n) / seconds, bytes / 1e6, bytes / 1e6 / seconds);
        qInfo("CPU seconds: %.2f, messages per CPU second: %.0f", cpu, double(n) / cpu);
        QStringList rss;
        for (qint64 kib : progress.samples)
            rss << QString::number(kib);
        qInfo("resident KiB before: %lld, during: %s", before, qPrintable(rss.join(QLatin1Char(' '))));
    }
};

TAVRIN_TEST_MAIN(TraceTextExportBench)
#include "bench_trace_text_export.moc"

// Throughput of the trace text export: a whole-trace file of mixed formats exported at
// width 46 with the errors lines. Prints messages per second (the run of median wall time
// among TAVRIN_BENCH_REPEAT) and the resident memory along the way (it must stay flat),
// the same export into /dev/null, then the program's own paths (the window's export
// with its progress dialog, and its copy into a trace file) beside their yardsticks.
// Run in a Release build:
//   TAVRIN_BENCH_MESSAGES=10000000 ctest -L perf -R bench_trace_text_export -V

#include "shared/trace/file_trace.h"
#include "shared/trace/gui/trace_control.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace_text_export.h"
#include "tests/shared/trace/gui/fake_trace_window.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/shared/trace/render/tshark_yardstick.h"
#include "tests/shared/trace/silent_progress.h"
#include "tests/support/bench_measures.h"
#include "tests/support/overrides.h"
#include "tests/support/printed_reports.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Samples the resident memory ten times during the export.
class MemoryProgress : public trace::IProgress {
public:
    void setRange(int, int maximum) override { step_ = qMax(1, maximum / 10); }
    void setValue(int value) override
    {
        if (value % step_ == 0)
            samples << fixture::resident_kib();
    }
    bool wasCanceled() override { return false; }
    QList<qint64> samples;

private:
    int step_ = 1;
};

struct Timing {
    double seconds;
    double cpu;
};

// The run of median wall time among TAVRIN_BENCH_REPEAT runs (3 by default), each begun
// after a sync: other processes on the machine make single runs vary.
Timing timed(const std::function<void()>& work)
{
    const int runs = qMax(1, qEnvironmentVariableIsSet("TAVRIN_BENCH_REPEAT")
                                 ? qEnvironmentVariableIntValue("TAVRIN_BENCH_REPEAT")
                                 : 3);
    QVector<Timing> timings;
    for (int i = 0; i < runs; ++i) {
        // Each run starts with the system's writeback caught up, so that no run pays for
        // the dirty pages of the one before.
        ::sync();
        QElapsedTimer clock;
        const double cpuStart = fixture::process_cpu_seconds();
        clock.start();
        work();
        timings << Timing{clock.nsecsElapsed() / 1e9, fixture::process_cpu_seconds() - cpuStart};
    }
    std::sort(timings.begin(), timings.end(), [](const Timing& a, const Timing& b) { return a.seconds < b.seconds; });
    return timings[timings.size() / 2];
}

// The fixture's messages over and over, 1 ms apart.
QVector<trace::Message> fixture_pattern()
{
    auto fixture = fixture::fixture_trace(1);
    QVector<trace::Message> pattern;
    for (unsigned i = 0; i < fixture->size(); ++i) {
        trace::Message m;
        fixture->message(i, m);
        pattern << m;
    }
    return pattern;
}

bool write_bench_trace(const QString& path, qint64 n, uint16_t mode)
{
    const QVector<trace::Message> pattern = fixture_pattern();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    trace::FileTrace trace(file, mode);
    QMutexLocker lock(trace.mutex());
    for (qint64 i = 0; i < n; ++i) {
        trace::Message m = pattern[int(i % pattern.size())];
        m.time = uint64_t(i) * 1000;
        if (!trace.write(m))
            return false;
    }
    return trace.flush();
}

// A plain copy of a file's bytes in blocks of a megabyte.
bool copy_bytes(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            return false;
        if (n == 0)
            return out.flush();
        if (out.write(block.constData(), n) != n)
            return false;
    }
}

} // namespace

using fixture::FakeTraceWindow;
using fixture::ScopedSaveFileDialog;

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
        const qint64 before = fixture::resident_kib();
        qInfo("load average before: %s", qPrintable(fixture::load_average()));
        const Timing export_ = timed([&] { QVERIFY(export_trace_as_text(trace, 1, 46, true, out, progress)); });
        const double seconds = export_.seconds;
        const double cpu = export_.cpu;
        const qint64 bytes = QFileInfo(out).size();

        qInfo("%s trace, messages: %lld, seconds: %.2f, messages/s: %.0f, text: %.1f MB (%.1f MB/s)", inMemory ? "memory" : "file", n, seconds,
              double(n) / seconds, bytes / 1e6, bytes / 1e6 / seconds);
        qInfo("CPU seconds: %.2f, messages per CPU second: %.0f", cpu, double(n) / cpu);
        QStringList rss;
        for (qint64 kib : progress.samples)
            rss << QString::number(kib);
        qInfo("resident KiB before: %lld, during: %s", before, qPrintable(rss.join(QLatin1Char(' '))));

        // The same export into /dev/null: the rendering and reading alone, without the
        // system's copy of the text into the page cache.
        QFile nowhere(QStringLiteral("/dev/null"));
        QVERIFY(nowhere.open(QIODevice::WriteOnly));
        fixture::SilentProgress silent;
        const Timing rendering = timed([&] { QVERIFY(save_trace_as_text(trace, 1, 46, true, nowhere, silent)); });
        qInfo("into /dev/null: seconds: %.2f, messages/s: %.0f, CPU seconds: %.2f, messages per CPU second: %.0f",
              rendering.seconds, double(n) / rendering.seconds, rendering.cpu, double(n) / rendering.cpu);
        qInfo("load average after: %s", qPrintable(fixture::load_average()));
    }

    // The program's own paths beside their yardsticks, in one run per size:
    // - the window's text export (TraceControl with its real progress dialog) against the
    //   library call with a silent progress and against tshark's field export of a pcap
    //   with the same number of records (skipped, saying so, without tshark);
    // - the window's copy into a trace file against a plain copy of the file's bytes.
    // Sizes: TAVRIN_BENCH_SIZES (comma-separated message counts), 0.5 M, 1 M and 3 M by default.
    void programPaths_data()
    {
        QTest::addColumn<qint64>("messages");
        const QString sizes = qEnvironmentVariableIsSet("TAVRIN_BENCH_SIZES")
                                  ? qEnvironmentVariable("TAVRIN_BENCH_SIZES")
                                  : QStringLiteral("500000,1000000,3000000");
        for (const QString& size : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts))
            QTest::newRow(qPrintable(size)) << size.toLongLong();
    }

    void programPaths()
    {
        QFETCH(qint64, messages);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.bctrc"));
        QVERIFY(write_bench_trace(source, messages, 1));

        FakeTraceWindow window(1, dir.filePath(QStringLiteral("settings.ini")));
        window.traceView()->setShowExtendedInfo(true); // as the library call below
        fixture::PrintedReports sink; // from the load on: a failure is told in the output, not in a box
        TraceControl control(1, &window);
        control.loadTraceFile(source, false);
        QCOMPARE(qint64(control.trace()->size()), messages);
        qInfo("load average before: %s", qPrintable(fixture::load_average()));

        // Whether the progress dialog showed during an operation.
        bool shown = false;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = window.findChild<QProgressDialog*>();
            shown = shown || (dialog && dialog->isVisible());
        });

        // The library call with a silent progress.
        fixture::SilentProgress silent;
        const QString plain = dir.filePath(QStringLiteral("silent.txt"));
        const Timing library = timed([&] { QVERIFY(export_trace_as_text(*control.trace(), 1, 46, true, plain, silent)); });
        const qint64 textBytes = QFileInfo(plain).size();
        QVERIFY(textBytes > 0);
        QFile::remove(plain);

        // The same export through the window, as a script asks for it.
        const QString text = dir.filePath(QStringLiteral("program.txt"));
        shown = false;
        watch.start();
        const Timing program = timed([&] { control.saveAsText(text, true); });
        watch.stop();
        const bool dialogShown = shown;
        QCOMPARE(sink.texts, QStringList());
        QCOMPARE(QFileInfo(text).size(), textBytes);
        QFile::remove(text);

        qInfo("text export of %lld messages (%.1f MB): program %.2f s (%.0f messages/s, %.2f CPU s, %.0f per CPU s, "
              "dialog %s), silent %.2f s (%.0f messages/s, %.0f per CPU s); program / silent: %.2f",
              messages, textBytes / 1e6, program.seconds, messages / program.seconds, program.cpu,
              messages / program.cpu, dialogShown ? "shown" : "not shown", library.seconds,
              messages / library.seconds, messages / library.cpu, program.seconds / library.seconds);

        const double tshark = fixture::tshark_field_export_seconds(dir.path(), messages);
        QVERIFY2(tshark >= 0, "tshark failed");
        if (tshark == 0)
            qInfo("tshark is not installed: the comparison with its field export is skipped");
        else
            qInfo("tshark field export of %lld records: %.2f s (%.0f records/s); program path is %.2f times as fast",
                  messages, tshark, messages / tshark, tshark / program.seconds);

        // The window's copy into a trace file, against a plain copy of the same bytes.
        const QString copied = dir.filePath(QStringLiteral("copy.bctrc"));
        ScopedSaveFileDialog save([&](QWidget*, const QString&, const QString&, const QString& filters,
                                      QString* selected, QFileDialog::Options) {
            if (selected)
                *selected = filters.split(QStringLiteral(";;")).value(0);
            return copied;
        });
        shown = false;
        watch.start();
        const Timing copy = timed([&] { control.Export(); });
        watch.stop();
        QCOMPARE(sink.texts, QStringList());
        QCOMPARE(QFileInfo(copied).size(), QFileInfo(source).size());
        QFile::remove(copied);
        const QString bytes = dir.filePath(QStringLiteral("bytes.bctrc"));
        const Timing plainCopy = timed([&] { QVERIFY(copy_bytes(source, bytes)); });
        qInfo("copy into a trace file of %lld messages (%.1f MB): program %.2f s (%.2f CPU s, dialog %s), plain copy "
              "of the bytes %.2f s (%.2f CPU s); program / plain: %.2f",
              messages, QFileInfo(source).size() / 1e6, copy.seconds, copy.cpu, shown ? "shown" : "not shown",
              plainCopy.seconds, plainCopy.cpu, copy.seconds / plainCopy.seconds);
        qInfo("load average after: %s", qPrintable(fixture::load_average()));
    }
};

TAVRIN_TEST_MAIN(TraceTextExportBench)
#include "bench_trace_text_export.moc"

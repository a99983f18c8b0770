// Throughput of a script's text export through the tavrin executable: a script runs a bus
// controller with whole-trace recording until its trace holds about the number of messages
// asked for, then times its save_trace_as_text (the device window's export with its real
// progress dialog) three times. Beside it, in the same run: the same trace exported by the library call
// with a silent progress (median of three runs), and tshark's field export of a pcap with
// as many records.
// Run in a Release build (the bus runs in real time: about 75 s for 3 M messages):
//   TAVRIN_BENCH_SIZES=500000,3000000 ctest -L perf -R bench_script_text_export -V

#include "framework/core/base/text.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace_text_export.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/extAPI/script_by_name.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/shared/trace/render/tshark_yardstick.h"
#include "tests/shared/trace/silent_progress.h"
#include "tests/support/bench_measures.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>

namespace {

const char kScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var bc = Devices.open(by_name(args[0]), 'BC');\n"
    "  bc.load_config_from_file(args[1]);\n"
    "  bc.run();\n"
    "  bc.wait_for_end();\n"
    "  for (var i = 0; i < 3; ++i) {\n"
    "    var start = Date.now();\n"
    "    bc.save_trace_as_text(args[2] + i);\n"
    "    Runtime.log('export ms ' + (Date.now() - start));\n"
    "  }\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// Broadcast mode commands "synchronise" (no data, no answer), back to back: the bus's
// fastest messages, as many as the controller's command stack holds.
constexpr int kFrameMessages = 64;

void write_bc_config(const QString& file, qint64 messages)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    for (int i = 0; i < kFrameMessages; ++i)
        frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(31, 0, 1, 1), 0x0080, 0));
    config.behaviour.repeatePassCount = quint32(qMax<qint64>(1, messages / kFrameMessages));
    config.behaviour.period = 16; // 1.6 ms a pass of 64 messages of about 24 us
    config.operational.storeWholeTrace = true;
    mko::io::save_device_config(&config, file);
}

} // namespace

class ScriptTextExportBench : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scriptExport_data();
    void scriptExport();

private:
    QString adapter_;
};

void ScriptTextExportBench::initTestCase()
{
    // The controller's name as the program's simulation numbers the adapters.
    fixture::start_simulated_adapters();
    fixture::OpenProject scratch;
    QVERIFY(scratch.is_open() && scratch.application().init());
    mko::core::DeviceInfo* record = fixture::record_of_adapter(*scratch.application().device_mgr(), fixture::kBcDevice);
    QVERIFY(record);
    adapter_ = to_qstring(record->mko_dev()->id_string());
    vx3emu_reset_library();
}

// Sizes: TAVRIN_BENCH_SIZES (comma-separated message counts), 0.5 M and 3 M by default.
void ScriptTextExportBench::scriptExport_data()
{
    QTest::addColumn<qint64>("messages");
    const QString sizes = qEnvironmentVariableIsSet("TAVRIN_BENCH_SIZES") ? qEnvironmentVariable("TAVRIN_BENCH_SIZES")
                                                                          : QStringLiteral("500000,3000000");
    for (const QString& size : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts))
        QTest::newRow(qPrintable(size)) << size.toLongLong();
}

void ScriptTextExportBench::scriptExport()
{
    QFETCH(qint64, messages);
    QTemporaryDir dir;
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    const QString script = dir.filePath(QStringLiteral("export.js"));
    const QString config = dir.filePath(QStringLiteral("frame.bccfg"));
    const QString base = dir.filePath(QStringLiteral("trace.txt."));
    QVERIFY(fixture::write_file(script, kScript));
    write_bc_config(config, messages);

    qInfo("load average before: %s", qPrintable(fixture::load_average()));
    // A project of its own: a temporary one would take the controller's trace file along.
    QStringList options{QStringLiteral("--sim=on"), QStringLiteral("-c"), dir.filePath(QStringLiteral("bench.mkows")),
                        QStringLiteral("--run-script"), script};
    for (const QString& arg : {adapter_, config, base})
        options << QStringLiteral("--script-arg") << arg;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), temp);
    QElapsedTimer clock;
    clock.start();
    const fixture::ProgramResult run =
        fixture::ProgramProcess(options, dir.filePath(QStringLiteral("log.txt")), dir.path(), environment)
            .wait_for_end(int(60000 + messages / 10));
    const double programSeconds = clock.nsecsElapsed() / 1e9;
    QVERIFY2(run.finished && run.status == 0, (run.standard_output + run.standard_error).constData());
    // The run of median time among the script's three exports.
    QVector<double> exports;
    QRegularExpressionMatchIterator printed =
        QRegularExpression(QStringLiteral("export ms (\\d+)\\n")).globalMatch(QString::fromUtf8(run.standard_output));
    while (printed.hasNext())
        exports << printed.next().captured(1).toDouble() / 1000;
    QVERIFY2(exports.size() == 3, run.standard_output.constData());
    const QString text = base + QLatin1Char('0');
    for (int i = 1; i < 3; ++i) {
        QCOMPARE(QFileInfo(base + QString::number(i)).size(), QFileInfo(text).size());
        QFile::remove(base + QString::number(i));
    }
    std::sort(exports.begin(), exports.end());
    const double exportSeconds = exports[1];

    // The controller's whole trace, left in its temporary file by the program's end.
    const QStringList traces = QDir(temp).entryList({QStringLiteral("mkotrace*")}, QDir::Files);
    QCOMPARE(traces.size(), 1);
    QFile traceFile(QDir(temp).filePath(traces.first()));
    QVERIFY(traceFile.open(QIODevice::ReadOnly));
    trace::FileTrace trace(traceFile, 0);
    const qint64 recorded = trace.size();
    QVERIFY(recorded > 0);
    const qint64 textBytes = QFileInfo(text).size();

    // The library call with a silent progress on the same trace, as the script asked for it
    // (the window's errors lines shown or not, as its first message says).
    QFile head(text);
    QVERIFY(head.open(QIODevice::ReadOnly));
    const QByteArray first = head.read(4096);
    const bool extended = first.contains("\n     * ") || first.contains("\n!    * ");
    fixture::SilentProgress silent;
    const QString plain = dir.filePath(QStringLiteral("silent.txt"));
    // The run of median wall time among three: other processes make single runs vary.
    QVector<QPair<double, double>> runs; // wall and CPU seconds
    for (int i = 0; i < 3; ++i) {
        clock.restart();
        const double cpuStart = fixture::process_cpu_seconds();
        QVERIFY(export_trace_as_text(trace, trace.mode(), 46, extended, plain, silent));
        runs << qMakePair(clock.nsecsElapsed() / 1e9, fixture::process_cpu_seconds() - cpuStart);
    }
    std::sort(runs.begin(), runs.end());
    const double silentSeconds = runs[1].first;
    const double silentCpu = runs[1].second;
    QCOMPARE(QFileInfo(plain).size(), textBytes);
    QCOMPARE(fixture::file_bytes(plain), fixture::file_bytes(text));

    qInfo("script run of %.1f s recorded %lld messages (%lld asked for); its save_trace_as_text wrote %.1f MB in "
          "%.2f s (median of 3; %.0f messages/s); silent library call %.2f s (%.0f messages/s, %.0f per CPU s); script / silent: %.2f",
          programSeconds, recorded, messages, textBytes / 1e6, exportSeconds, recorded / exportSeconds, silentSeconds,
          recorded / silentSeconds, recorded / silentCpu, exportSeconds / silentSeconds);

    const double tshark = fixture::tshark_field_export_seconds(dir.path(), recorded);
    QVERIFY2(tshark >= 0, "tshark failed");
    if (tshark == 0)
        qInfo("tshark is not installed: the comparison with its field export is skipped");
    else
        qInfo("tshark field export of %lld records: %.2f s (%.0f records/s); the script's export is %.2f times as fast",
              recorded, tshark, recorded / tshark, tshark / exportSeconds);
    qInfo("load average after: %s", qPrintable(fixture::load_average()));
}

TAVRIN_TEST_MAIN(ScriptTextExportBench)
#include "bench_script_text_export.moc"

// A device whose start has to open its adapter anew and fails, in a script run of the real
// program on the emulated adapters: the device is switched off whole. It shows closed, the
// dump and open_already_opened say it is not open, and it opens again; once it does, every
// call of the old device object is refused and touches nothing: the emulated library's own
// log of its calls shows none from the program's main thread between two reads the new
// object makes around them, and the new run goes on to its own stop. At the end no device
// control is left alive. Alone, beside busy loops and held still now and then (the new
// terminal or monitor run is read from the adapter by a thread of its own). A controller
// start that the adapter refuses the mode selection of loses nothing: the library's error is
// the start's, the device stays open and its next start runs.

#include "framework/core/base/text.h"
#include "tests/framework/gui/main/onboard_memory_configs.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/busy_loops.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>

#include <memory>
#include <optional>

namespace {

// The adapter of the runs: it has no on-board memory.
const char kAdapter[] = "USB#11";

// args[0] the test's folder, args[1] the configuration that makes the start open the
// adapter anew, args[2] the mode of the first opening. The device is opened again as a
// terminal with its standard configuration (on-chip memory) and run; the old object's
// calls come between two one-word reads of the new object at addresses 0xabc and 0xabd.
const char kScript[] =
    "function ScriptMain(args) {\n"
    "  var dir = args[0] + '/';\n"
    "  var n = -1;\n"
    "  for (var i = 0; i < Devices.ndevices(); ++i) if (Devices.get_info(i).name == '%1') n = i;\n"
    "  function state(what) { Runtime.log(what + ': state ' + Devices.get_info(n).state); }\n"
    "  function tried(what, call) {\n"
    "    try { call(); Runtime.log(what + ': done'); } catch (e) { Runtime.log(what + ': ' + e.message); }\n"
    "  }\n"
    "  var old = Devices.open(n, args[2]);\n"
    "  old.load_config_from_file(args[1]);\n"
    "  tried('run', function () { old.run(); });\n"
    "  state('after the run');\n"
    "  tried('dump_registers', function () { old.dump_registers(dir + 'registers.txt', 'Truncate'); });\n"
    "  tried('open_already_opened', function () { Devices.open_already_opened(n); });\n"
    "  var now = Devices.open(n, 'RT');\n"
    "  now.run();\n"
    "  Runtime.wait(300);\n"
    "  state('new run');\n"
    "  now.dump(dir + 'before.txt', 'Truncate', 0xabc, 1);\n"
    "  tried('old run', function () { old.run(); });\n"
    "  state('old run');\n"
    "  tried('old stop', function () { old.stop(); });\n"
    "  state('old stop');\n"
    "  tried('old load_config_from_file', function () { old.load_config_from_file(args[1]); });\n"
    "  state('old load_config_from_file');\n"
    "  tried('close old', function () { Devices.close(old); });\n"
    "  state('close old');\n"
    "  now.dump(dir + 'after.txt', 'Truncate', 0xabd, 1);\n"
    "  Runtime.wait(300);\n"
    "  tried('open_already_opened gives the new one', function () { Devices.open_already_opened(n).stop(); });\n"
    "  state('new stop');\n"
    "  Devices.close(now);\n"
    "  state('new close');\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// args[0] a controller configuration on the adapter's on-chip memory (its start opens
// nothing anew). The first start meets the adapter's refusal of the mode selection.
const char kRefusedModeScript[] =
    "function ScriptMain(args) {\n"
    "  var n = -1;\n"
    "  for (var i = 0; i < Devices.ndevices(); ++i) if (Devices.get_info(i).name == '%1') n = i;\n"
    "  function state(what) { Runtime.log(what + ': state ' + Devices.get_info(n).state); }\n"
    "  var bc = Devices.open(n, 'BC');\n"
    "  bc.load_config_from_file(args[0]);\n"
    "  try { bc.run(); Runtime.log('first run: done'); } catch (e) { Runtime.log('first run: ' + e.message); }\n"
    "  state('after the first run');\n"
    "  bc.run();\n"
    "  state('second run');\n"
    "  Runtime.wait(1500);\n"
    "  bc.stop();\n"
    "  Devices.close(bc);\n"
    "  state('closed');\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

enum class Load { none, busy_loops, held_still };

// The program on the emulated adapters running `script` with `script_args`, to its end:
// alone, beside busy loops on every core, or held still for 150 ms in every 400 for the
// first seconds, wherever the script is.
fixture::ProgramResult run_script(const QString& script, const QStringList& script_args, const QString& folder,
                                  const QProcessEnvironment& environment, Load load)
{
    QStringList arguments{QStringLiteral("--sim=on"), QStringLiteral("--temporary-workspace"),
                          QStringLiteral("--run-script"), script};
    for (const QString& argument : script_args)
        arguments << QStringLiteral("--script-arg") << argument;
    std::optional<fixture::BusyLoops> busy;
    if (load == Load::busy_loops)
        busy.emplace(QThread::idealThreadCount());
    fixture::ProgramProcess program(arguments, QDir(folder).filePath(QStringLiteral("log.txt")), folder, environment);
    if (load == Load::held_still) {
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 4000) {
            QTest::qSleep(250);
            program.hold_still(150);
        }
    }
    return program.wait_for_end(60000);
}

// The lines the script printed, each its own, so that a difference shows where it is.
QStringList printed_lines(const QByteArray& output)
{
    return QString::fromUtf8(output).split(QLatin1Char('\n'));
}

QStringList as_printed(const QStringList& lines)
{
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).split(QLatin1Char('\n'));
}

// The lines of the library's call log: "seq thread t_us name(args) = result err=e".
struct LoggedCall {
    QString thread;
    QString call;
};

QList<LoggedCall> read_call_log(const QString& file)
{
    QList<LoggedCall> calls;
    for (const QByteArray& line : fixture::file_bytes(file).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 4)
            continue;
        calls.append({QString::fromLatin1(fields[1]), QString::fromLatin1(line.mid(
                                                          fields[0].size() + fields[1].size() + fields[2].size() + 3))});
    }
    return calls;
}

// The index of the first call of `name` whose arguments contain `argument`, or -1.
int find_call(const QList<LoggedCall>& calls, const QString& name, const QString& argument)
{
    for (int i = 0; i < calls.size(); ++i)
        if (calls[i].call.startsWith(name + QLatin1Char('(')) && calls[i].call.contains(argument))
            return i;
    return -1;
}

} // namespace

class ScriptDeviceLossTest : public QObject {
    Q_OBJECT
private slots:
    void lost_device_is_switched_off_whole_data();
    void lost_device_is_switched_off_whole();
    void refused_mode_selection_leaves_the_device_open_data();
    void refused_mode_selection_leaves_the_device_open();
};

void ScriptDeviceLossTest::lost_device_is_switched_off_whole_data()
{
    QTest::addColumn<QString>("mode");          // of the first opening
    QTest::addColumn<QString>("config");        // which configuration makes the start open anew
    QTest::addColumn<QString>("failed_call");   // a library call the adapter refuses, or empty
    QTest::addColumn<QString>("run_error");     // the start's error, told once
    QTest::addColumn<int>("load");

    const QString no_memory = QStringLiteral("Устройство потеряно.\nOpen(6): MSP: [13] UNSUPPORTED_FUNCTION");
    // The second open of the run: the first is the script's opening.
    const QString refused_open = QStringLiteral("msp_OpenEx:13:2");
    const QString monitor_error = QStringLiteral("Смена банка памяти не удалась: UNSUPPORTED_FUNCTION");
    QTest::newRow("controller") << "BC" << "controller" << QString() << no_memory << int(Load::none);
    QTest::newRow("terminal") << "RT" << "terminal" << QString() << no_memory << int(Load::none);
    QTest::newRow("monitor") << "MM" << "monitor" << refused_open << monitor_error << int(Load::none);
    QTest::newRow("terminal beside busy loops") << "RT" << "terminal" << QString() << no_memory << int(Load::busy_loops);
    QTest::newRow("monitor beside busy loops")
        << "MM" << "monitor" << refused_open << monitor_error << int(Load::busy_loops);
    QTest::newRow("controller held still") << "BC" << "controller" << QString() << no_memory << int(Load::held_still);
    QTest::newRow("monitor held still") << "MM" << "monitor" << refused_open << monitor_error << int(Load::held_still);
}

void ScriptDeviceLossTest::lost_device_is_switched_off_whole()
{
    QFETCH(QString, mode);
    QFETCH(QString, config);
    QFETCH(QString, failed_call);
    QFETCH(QString, run_error);
    QFETCH(int, load);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config_file = dir.filePath(config + QStringLiteral(".cfg"));
    if (config == QLatin1String("controller"))
        fixture::write_controller_config(config_file, Conf::RamOnBoard);
    else if (config == QLatin1String("terminal"))
        fixture::write_onboard_terminal_config(config_file);
    else
        fixture::write_cut_memory_monitor_config(config_file);
    const QString script = dir.filePath(QStringLiteral("script.js"));
    QVERIFY(fixture::write_file(script, cp1251_codec()->fromUnicode(
                                            QString::fromUtf8(kScript).arg(QLatin1String(kAdapter)))));

    QProcessEnvironment environment;
    const QString call_log = dir.filePath(QStringLiteral("calls.log"));
    const QString live_controls = dir.filePath(QStringLiteral("live-controls.txt"));
    environment.insert(QStringLiteral("TAVRIN_CALL_LOG"), call_log);
    environment.insert(QStringLiteral("TAVRIN_LIVE_CONTROLS"), live_controls);
    if (!failed_call.isEmpty())
        environment.insert(QStringLiteral("TAVRIN_FAIL_CALL"), failed_call);

    const fixture::ProgramResult run = run_script(script, {dir.path(), config_file, mode}, dir.path(), environment, Load(load));
    QVERIFY2(run.finished, run.standard_error.constData());
    QCOMPARE(run.status, 0);

    // The script's states: 2 ready (closed), 3 open and paused, 4 running.
    const QString not_open = QStringLiteral("Устройство %1 не открыто").arg(QLatin1String(kAdapter));
    const QStringList expected{
        QStringLiteral("run: ") + run_error,
        QStringLiteral("after the run: state 2"), // the script's ready: present, free, no control
        QStringLiteral("dump_registers: ") + not_open,
        QStringLiteral("open_already_opened: Устройство № 6 не открыто"),
        QStringLiteral("new run: state 4"),
        QStringLiteral("old run: ") + not_open,
        QStringLiteral("old run: state 4"),
        QStringLiteral("old stop: ") + not_open,
        QStringLiteral("old stop: state 4"),
        QStringLiteral("old load_config_from_file: ") + not_open,
        QStringLiteral("old load_config_from_file: state 4"),
        QStringLiteral("close old: ") + not_open,
        QStringLiteral("close old: state 4"),
        QStringLiteral("open_already_opened gives the new one: done"),
        QStringLiteral("new stop: state 3"),
        QStringLiteral("new close: state 2"),
    };
    // Nothing else was printed.
    QCOMPARE(printed_lines(run.standard_output), as_printed(expected));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("registers.txt"))));

    // The library's own record: the old object's calls reached it with nothing, while the
    // new run's reader went on (no call of the main thread between the two reads).
    const QList<LoggedCall> calls = read_call_log(call_log);
    QVERIFY2(!calls.isEmpty(), "no call log");
    const QString main_thread = calls.first().thread;
    const int before = find_call(calls, QStringLiteral("msp_ReadRamBLK"), QStringLiteral(", 0xABC, "));
    const int after = find_call(calls, QStringLiteral("msp_ReadRamBLK"), QStringLiteral(", 0xABD, "));
    QVERIFY2(before >= 0 && after > before, "the two reads around the old object's calls are not in the log");
    QStringList between;
    for (int i = before + 1; i < after; ++i)
        if (calls[i].thread == main_thread)
            between << calls[i].call;
    QCOMPARE(between, QStringList());
    // The lost opening's adapter was opened anew once, and refused; the device was opened
    // again once more, by the script.
    QStringList opens;
    for (const LoggedCall& call : calls)
        if (call.call.startsWith(QLatin1String("msp_OpenEx(")))
            opens << call.call.section(QLatin1Char(')'), 0, 0) + QLatin1Char(')');
    QCOMPARE(opens.size(), 3);

    // Nothing leaked: every control the run made is gone.
    QCOMPARE(fixture::file_bytes(live_controls), QByteArray("0\n"));
}

void ScriptDeviceLossTest::refused_mode_selection_leaves_the_device_open_data()
{
    QTest::addColumn<int>("load");
    QTest::newRow("alone") << int(Load::none);
    QTest::newRow("beside busy loops") << int(Load::busy_loops);
    QTest::newRow("held still") << int(Load::held_still);
}

// The adapter refuses the controller's mode selection once: no lost device, the library's
// own error, and the device stays open, so that the next start runs.
void ScriptDeviceLossTest::refused_mode_selection_leaves_the_device_open()
{
    QFETCH(int, load);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config_file = dir.filePath(QStringLiteral("controller.cfg"));
    fixture::write_controller_config(config_file, Conf::RamOnCrystal);
    const QString script = dir.filePath(QStringLiteral("script.js"));
    QVERIFY(fixture::write_file(script, QString::fromUtf8(kRefusedModeScript).arg(QLatin1String(kAdapter)).toUtf8()));

    QProcessEnvironment environment;
    const QString live_controls = dir.filePath(QStringLiteral("live-controls.txt"));
    environment.insert(QStringLiteral("TAVRIN_LIVE_CONTROLS"), live_controls);
    environment.insert(QStringLiteral("TAVRIN_FAIL_CALL"), QStringLiteral("msp_SelectMode:13:1"));
    const fixture::ProgramResult run = run_script(script, {config_file}, dir.path(), environment, Load(load));
    QVERIFY2(run.finished, run.standard_error.constData());
    QCOMPARE(run.status, 0);

    // The script's states: 2 ready (closed), 3 open and paused, 4 running.
    const QStringList expected{
        QStringLiteral("first run: SelectModeMSP: [13] UNSUPPORTED_FUNCTION"),
        QStringLiteral("after the first run: state 3"),
        QStringLiteral("second run: state 4"),
        QStringLiteral("closed: state 2"),
    };
    QCOMPARE(printed_lines(run.standard_output), as_printed(expected));
    QCOMPARE(fixture::file_bytes(live_controls), QByteArray("0\n"));
}

TAVRIN_TEST_MAIN(ScriptDeviceLossTest)
#include "tst_script_device_loss.moc"

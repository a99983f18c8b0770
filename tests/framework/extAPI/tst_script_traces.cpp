// Whole traces recorded by a script run of the tavrin executable: a bus controller, a
// remote terminal and a monitor, each given a configuration file that asks for the whole
// trace, run and the program ended normally. The next run of the program (here the test's
// own process on the same project) opens each device in its window with its configuration
// and shows the same trace message for message, longer than the monitor's stack ring; the
// terminal's and the monitor's hold every message of the bus's own record of that run.
// A later script run that loads a configuration file naming such a trace reads every
// message of it, and neither that run nor its devices' later runs remove the file; script
// devices keep their trace files in the program's temporary folder. A script file in UTF-8
// names Cyrillic files as written, one in Windows-1251 as before; a name the program would
// have to keep in Windows-1251 without that code page holding it is refused; a temporary
// folder the program may not write is reported with the system's reason.

#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/model/mode_flags.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/workspace.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/framework/extAPI/script_by_name.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/framework/extAPI/traces_on_the_bus.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/files.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTextCodec>

#include <algorithm>

#include <cerrno>
#include <unistd.h>

namespace {

const char kScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var rt = Devices.open(by_name(args[1]), 'RT');\n"
    "  rt.load_config_from_file(args[4]);\n"
    "  rt.run();\n"
    "  var mt = Devices.open(by_name(args[2]), 'MM');\n"
    "  mt.load_config_from_file(args[5]);\n"
    "  mt.run();\n"
    "  var bc = Devices.open(by_name(args[0]), 'BC');\n"
    "  bc.load_config_from_file(args[3]);\n"
    "  bc.run();\n"
    "  bc.wait_for_end();\n"
    "  rt.stop();\n"
    "  mt.stop();\n"
    "  bc.save_trace_as_text(args[6]);\n"
    "  rt.save_trace_as_text(args[7]);\n"
    "  mt.save_trace_as_text(args[8]);\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// The second run: each device loads a configuration file that names a trace of the first
// run, saves that trace as text and then runs again, which replaces the trace it shows. In the
// first run's project the start has opened the devices again, as that run's end left them:
// each is switched off first and opened afresh, as in any other project.
const char kReloadScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function afresh(name, mode) {\n"
    "  var n = by_name(name);\n"
    "  if (Devices.get_info(n).state > 2) Devices.close(Devices.open_already_opened(n));\n"
    "  return Devices.open(n, mode);\n"
    "}\n"
    "function ScriptMain(args) {\n"
    "  var rt = afresh(args[1], 'RT');\n"
    "  rt.load_config_from_file(args[4]);\n"
    "  rt.save_trace_as_text(args[7]);\n"
    "  var mt = afresh(args[2], 'MM');\n"
    "  mt.load_config_from_file(args[5]);\n"
    "  mt.save_trace_as_text(args[8]);\n"
    "  var bc = afresh(args[0], 'BC');\n"
    "  bc.load_config_from_file(args[3]);\n"
    "  bc.save_trace_as_text(args[6]);\n"
    "  rt.run();\n"
    "  mt.run();\n"
    "  bc.run();\n"
    "  bc.wait_for_end();\n"
    "  rt.stop();\n"
    "  mt.stop();\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// The first bus controller loads its configuration from a file, runs, and saves the text
// of its trace; both names are written in the script itself (NAMES is replaced).
const char kNamedFilesScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var bc = Devices.open(by_name(args[0]), 'BC');\n"
    "  bc.load_config_from_file(CONFIG);\n"
    "  bc.run();\n"
    "  bc.wait_for_end();\n"
    "  bc.save_trace_as_text(TEXT);\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// The bus controller saves its trace as text under the names given as arguments 1 and 2.
const char kTextUnderArgumentScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var bc = Devices.open(by_name(args[0]), 'BC');\n"
    "  bc.save_trace_as_text(args[1]);\n"
    "  bc.save_trace_as_text(args[2]);\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// The monitor runs once with its whole trace kept; argument 1 is its configuration file.
const char kWholeTraceMonitorScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var mt = Devices.open(by_name(args[2]), 'MM');\n"
    "  mt.load_config_from_file(args[3]);\n"
    "  mt.run();\n"
    "  mt.stop();\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// A device (args[0], in mode args[1]) loads a configuration file that names a stored trace
// and asks for the whole trace (args[2]); the program's temporary folder is not there, so
// its run cannot start. The first failure is caught, the trace the device shows is saved
// as text (args[3]), another device (args[4], mode args[5]) runs, which saves the project,
// and the second failure is left to the runner.
const char kRunWithoutTraceFolderScript[] =
    TAVRIN_SCRIPT_BY_NAME
    "function ScriptMain(args) {\n"
    "  var d = Devices.open(by_name(args[0]), args[1]);\n"
    "  d.load_config_from_file(args[2]);\n"
    "  try { d.run(); Runtime.log('ran'); } catch (e) { Runtime.log('caught: ' + e.message); }\n"
    "  d.save_trace_as_text(args[3]);\n"
    "  var other = Devices.open(by_name(args[4]), args[5]);\n"
    "  other.run();\n"
    "  other.stop();\n"
    "  d.run();\n"
    "  Runtime.log('went on');\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// The ordinary user a test run as root becomes: root writes into any folder.
constexpr uid_t kNobody = 65534;

// Files below `folder` whose names have a '?' (a name that lost a letter on the way).
QStringList question_marked(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (QFileInfo(name).fileName().contains(QLatin1Char('?')))
            found << name;
    }
    return found;
}

constexpr int kPasses = 40; // three messages each: more than the ring of 64 messages

// Three messages to terminal 5, 40 passes 5 ms apart, the whole trace kept.
void write_bc_config(const QString& file)
{
    BcConfig config;
    BcMessageList& list = config.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 3, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 4, 1), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 0, 2, 1), 0x0080, 0));
    config.behaviour.repeatePassCount = kPasses;
    config.behaviour.period = 50;
    config.operational.storeWholeTrace = true;
    mko::io::save_device_config(&config, file);
}

void write_rt_config(const QString& file)
{
    RTConfig config;
    config.AllConf_.set_rtAddrv(5);
    config.AllConf_.set_sendOS_(true);
    config.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&config, file);
}

void write_mt_config(const QString& file)
{
    MTConfig config;
    config.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&config, file);
}

// What the window's export writes: the device's configuration as the project stores it.
template <class Config>
QString export_stored_config(mko::io::Workspace& project, uint16_t mode, const QString& file)
{
    const auto stored = project.list_configs(&mode, nullptr);
    if (stored.size() != 1)
        return QString();
    Config config;
    project.load_config(config, stored.front().description.confId);
    mko::io::save_device_config(&config, file);
    QStringList named;
    mko::io::collect_trace_files(fixture::file_bytes(file), named);
    return named.size() == 1 ? named.front() : QString();
}

QString adapter_name(mko::core::DeviceMgr& devices, int dev_no)
{
    mko::core::DeviceInfo* record = fixture::record_of_adapter(devices, dev_no);
    return record ? to_qstring(record->mko_dev()->id_string()) : QString();
}

} // namespace

class ScriptTracesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { vx3emu_reset_library(); }
    void next_run_shows_every_message_data();
    void next_run_shows_every_message();
    void configuration_file_opens_the_stored_trace_data();
    void configuration_file_opens_the_stored_trace();
    void script_devices_use_the_program_temporary_folder();
    void script_file_names_files_as_written_data();
    void script_file_names_files_as_written();
    void name_windows_1251_cannot_hold_is_refused_data();
    void name_windows_1251_cannot_hold_is_refused();
    void unwritable_temporary_folder_is_told_with_its_reason();
    void run_without_its_trace_folder_fails_in_the_script_data();
    void run_without_its_trace_folder_fails_in_the_script();

private:
    QString text_of(uint16_t mode) const { return dir_.filePath(QStringLiteral("first-%1.txt").arg(mode)); }
    // Runs the program on `project` with `script` and the arguments after the adapters'
    // names; the environment's TMPDIR is `tmpdir`.
    void run_program(const QString& project, const QByteArray& script, const QStringList& args, const QString& tmpdir,
                     const QStringList& options = QStringList());
    QTemporaryDir dir_;
    QString busRecord_;         // of the last run: the bus's own record
    QStringList lossReports_;   // of the last run: what its devices told of their losses
    QString project_;
    QStringList names_;   // the adapters of the bus controller, terminal and monitor
    QStringList configs_; // the first run's configuration files
};

void ScriptTracesTest::run_program(const QString& project, const QByteArray& script, const QStringList& args,
                                   const QString& tmpdir, const QStringList& options)
{
    static int runs = 0;
    const QString script_file = dir_.filePath(QStringLiteral("script-%1.js").arg(++runs));
    QVERIFY(fixture::write_file(script_file, script));
    QStringList arguments = options;
    arguments << QStringLiteral("--sim=on") << QStringLiteral("--workspace") << project
              << QStringLiteral("--run-script") << script_file;
    for (const QString& arg : names_ + args)
        arguments << QStringLiteral("--script-arg") << arg;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), tmpdir);
    busRecord_ = dir_.filePath(QStringLiteral("bus-%1.record").arg(runs));
    environment.insert(QString::fromLatin1(fixture::kBusRecordVariable), busRecord_);
    const fixture::ProgramResult run =
        fixture::ProgramProcess(arguments, dir_.filePath(QStringLiteral("log-%1.txt").arg(runs)), dir_.path(),
                                environment)
            .wait_for_end(60000);
    QVERIFY2(run.finished, run.standard_output.constData());
    // Nothing printed but what a loaded machine may make a device tell: a watcher held up for
    // longer than its adapter's stack lasts (the controller's frame lasts a pass) lost messages;
    // a controller's polling thread held up past its last pass stopped it late.
    QStringList printed = QString::fromUtf8(run.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lossReports_ = printed;
    printed.erase(std::remove_if(printed.begin(), printed.end(),
                                 [](const QString& line) {
                                     return line.contains(QStringLiteral("видно только по увеличенному значению ИНТЕРВАЛ")) ||
                                            fixture::passes_beyond_the_limit_report().match(line).hasMatch();
                                 }),
                  printed.end());
    QCOMPARE(printed, QStringList());
    QCOMPARE(run.status, 0);
}

void ScriptTracesTest::initTestCase()
{
    // The adapters' names as the program's simulation numbers them.
    {
        fixture::start_simulated_adapters();
        fixture::OpenProject scratch;
        QVERIFY(scratch.is_open() && scratch.application().init());
        for (uint16_t mode : {1, 2, 4})
            names_ << adapter_name(*scratch.application().device_mgr(), fixture::adapter_of(mode));
        vx3emu_reset_library();
    }
    QVERIFY(!names_.contains(QString()));

    const QString temp = dir_.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    project_ = dir_.filePath(QStringLiteral("bus.mkows"));
    configs_ = QStringList{dir_.filePath(QStringLiteral("frame.bccfg")), dir_.filePath(QStringLiteral("rt.rtcfg")),
                           dir_.filePath(QStringLiteral("mt.mtcfg"))};
    write_bc_config(configs_[0]);
    write_rt_config(configs_[1]);
    write_mt_config(configs_[2]);

    run_program(project_, kScript, configs_ + QStringList{text_of(1), text_of(2), text_of(4)}, temp);
    if (QTest::currentTestFailed())
        return;
    // The normal end of the program left each device's whole trace in a temporary file.
    QCOMPARE(QDir(temp).entryList({QStringLiteral("mkotrace*")}, QDir::Files).size(), 3);
    // The terminal's and the monitor's against the bus's own record of the run, each on the
    // 64 us tag: all of it, or each place lacking some marked and told.
    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(busRecord_, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The passes the bus carried whole: those asked, or more where the controller's polling
    // thread came to its stop late (a loaded machine), as the console then says.
    const int ran = int(sent.size()) / 3;
    QVERIFY2(ran >= kPasses, qPrintable(QString::number(sent.size())));
    QCOMPARE(fixture::told_passes_beyond_the_limit(lossReports_),
             ran > kPasses ? QStringList{QString::number(ran)} : QStringList());
    const std::vector<fixture::TraceRecords> terminals = fixture::whole_traces_in(temp, 2);
    const std::vector<fixture::TraceRecords> monitors = fixture::whole_traces_in(temp, 4);
    QCOMPARE(terminals.size(), size_t(1));
    QCOMPARE(monitors.size(), size_t(1));
    for (const fixture::BusVerdict& verdict :
         {fixture::judge_on_the_bus(QStringLiteral("terminal"), terminals[0], fixture::seen_by_terminal(sent, 5), 64,
                                    fixture::told_overflows(lossReports_, names_[1])),
          fixture::judge_on_the_bus(QStringLiteral("monitor"), monitors[0], sent, 64,
                                    fixture::told_overflows(lossReports_, names_[2]))}) {
        qInfo("%s", qPrintable(verdict.summary));
        QVERIFY2(verdict.failure.isEmpty(), qPrintable(verdict.failure));
    }
}

void ScriptTracesTest::next_run_shows_every_message_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::newRow("bus controller") << uint16_t(1);
    QTest::newRow("remote terminal") << uint16_t(2);
    QTest::newRow("monitor") << uint16_t(4);
}

void ScriptTracesTest::next_run_shows_every_message()
{
    QFETCH(uint16_t, mode);
    fixture::start_simulated_adapters();
    mko::core::MKOApplication application;
    QCOMPARE(application.workspace()->open(project_, false), 0);
    QVERIFY(application.init());
    mko::core::DeviceInfo* record = fixture::record_of_adapter(*application.device_mgr(), fixture::adapter_of(mode));
    QVERIFY(record);
    const mko::core::CoreDeviceId device = record->mko_dev_info()->dev_id();
    const auto stored = application.workspace()->list_configs(&mode, &device);
    QCOMPARE(int(stored.size()), 1);
    mko::DevConfigID config = stored.front().description.confId;

    DeviceTree tree(nullptr);
    QVERIFY(tree.openDevice(record, mode, &config, false));
    auto* window = dynamic_cast<trace::IControlledWin*>(record->control()->window());
    QVERIFY(window);
    trace::Trace* shown = window->traceView()->trace();
    QVERIFY(shown);
    QVERIFY2(shown->size() > 64, qPrintable(QString::number(shown->size())));
    if (mode != 1) {
        // The script's terminal and monitor had no window: their text had the extended
        // lines, which the window shows when asked.
        auto* extended = record->control()->window()->findChild<QCheckBox*>(QStringLiteral("showBSW_"));
        QVERIFY(extended);
        extended->click();
        QVERIFY(extended->isChecked());
    }
    const QString again = dir_.filePath(QStringLiteral("again-%1.txt").arg(mode));
    record->control()->save_trace_as_text(again);
    const QByteArray first = fixture::file_bytes(text_of(mode));
    QVERIFY(!first.isEmpty());
    QCOMPARE(fixture::file_bytes(again), first);
    record->control()->switch_off();
}

void ScriptTracesTest::configuration_file_opens_the_stored_trace_data()
{
    QTest::addColumn<bool>("sameProject"); // the project of the run that wrote the traces
    QTest::newRow("another project") << false;
    QTest::newRow("the project that wrote them") << true;
}

void ScriptTracesTest::configuration_file_opens_the_stored_trace()
{
    QFETCH(bool, sameProject);
    const QString tag = sameProject ? QStringLiteral("same") : QStringLiteral("other");
    const QString first_temp = dir_.filePath(QStringLiteral("tmp-first-") + tag);
    const QString temp = dir_.filePath(QStringLiteral("tmp-") + tag);
    QVERIFY(QDir().mkpath(first_temp) && QDir().mkpath(temp));
    const QString project = dir_.filePath(QStringLiteral("recorded-%1.mkows").arg(tag));
    QStringList first_texts, texts, saved;
    for (const char* suffix : {"1", "2", "4"}) {
        first_texts << dir_.filePath(QStringLiteral("recorded-%1-%2.txt").arg(tag, QLatin1String(suffix)));
        texts << dir_.filePath(QStringLiteral("reread-%1-%2.txt").arg(tag, QLatin1String(suffix)));
    }
    for (const char* suffix : {"bccfg", "rtcfg", "mtcfg"})
        saved << dir_.filePath(QStringLiteral("saved-%1.%2").arg(tag, QLatin1String(suffix)));

    // The first run records; its devices are switched off at its end, and its project says
    // they were open.
    run_program(project, kScript, configs_ + first_texts, first_temp);
    if (QTest::currentTestFailed())
        return;
    // The configurations it left in the project, saved as files: each names its trace.
    QStringList traces;
    {
        mko::io::Workspace stored;
        QCOMPARE(stored.open(project, false), 0);
        traces << export_stored_config<BcConfig>(stored, 1, saved[0])
               << export_stored_config<RTConfig>(stored, 2, saved[1])
               << export_stored_config<MTConfig>(stored, 4, saved[2]);
    }
    for (const QString& trace : traces)
        QVERIFY2(QFileInfo(trace).fileName().startsWith(QStringLiteral("mkotrace")) && QFile::exists(trace),
                 qPrintable(trace));

    // A later run loads them, in that project or in another one.
    run_program(sameProject ? project : dir_.filePath(QStringLiteral("other.mkows")), kReloadScript, saved + texts,
                temp);
    if (QTest::currentTestFailed())
        return;
    // Every message of the stored trace, as the first run saw it.
    for (int i = 0; i < 3; ++i) {
        const QByteArray first = fixture::file_bytes(first_texts[i]);
        QVERIFY(!first.isEmpty());
        QVERIFY2(fixture::file_bytes(texts[i]) == first, qPrintable(texts[i]));
    }
    // The later run's devices wrote traces of their own, and the files the configurations
    // name are still there after the program switched those devices off.
    QCOMPARE(QDir(temp).entryList({QStringLiteral("mkotrace*")}, QDir::Files).size(), 3);
    for (const QString& trace : traces)
        QVERIFY2(QFile::exists(trace), qPrintable(trace));
}

void ScriptTracesTest::script_devices_use_the_program_temporary_folder()
{
    const QString chosen = dir_.filePath(QStringLiteral("chosen-tmp"));
    const QString system = dir_.filePath(QStringLiteral("system-tmp"));
    QVERIFY(QDir().mkpath(chosen));
    QVERIFY(QDir().mkpath(system));
    QStringList texts;
    for (uint16_t mode : {1, 2, 4})
        texts << dir_.filePath(QStringLiteral("tempdir-%1.txt").arg(mode));
    run_program(dir_.filePath(QStringLiteral("tempdir.mkows")), kScript, configs_ + texts, system,
                {QStringLiteral("--tempdir"), chosen});
    if (QTest::currentTestFailed())
        return;
    // The controller's, the terminal's and the monitor's whole trace, all in the chosen folder.
    QCOMPARE(QDir(chosen).entryList({QStringLiteral("mkotrace*")}, QDir::Files).size(), 3);
    QCOMPARE(QDir(system).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void ScriptTracesTest::script_file_names_files_as_written_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8, Cyrillic") << QByteArray("UTF-8") << QStringLiteral("трасса.txt");
    // The text's name is not kept anywhere in Windows-1251: it is written as the script has it.
    QTest::newRow("UTF-8, a letter Windows-1251 lacks") << QByteArray("UTF-8") << QStringLiteral("трасса é.txt");
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("UTF-8 mark") << QStringLiteral("трасса.txt");
    // Scripts written for the program before read as they always did.
    QTest::newRow("Windows-1251, Cyrillic") << QByteArray("Windows-1251") << QStringLiteral("трасса.txt");
}

void ScriptTracesTest::script_file_names_files_as_written()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);
    static int runs = 0;
    const QString folder = dir_.filePath(QStringLiteral("папка-%1").arg(++runs));
    QVERIFY(QDir().mkpath(folder));
    const QString config = QDir(folder).filePath(QStringLiteral("кадр.bccfg"));
    QVERIFY(QFile::copy(configs_[0], config));
    const QString text_file = QDir(folder).filePath(text);
    QString script = QString::fromUtf8(kNamedFilesScript);
    script.replace(QStringLiteral("CONFIG"), QLatin1Char('\'') + config + QLatin1Char('\''));
    script.replace(QStringLiteral("TEXT"), QLatin1Char('\'') + text_file + QLatin1Char('\''));
    QByteArray bytes;
    if (codec == "Windows-1251") {
        bytes = QTextCodec::codecForName(codec)->fromUnicode(script);
        QVERIFY(QTextCodec::codecForName("UTF-8")->toUnicode(bytes) != script); // no valid UTF-8 of the same text
    } else {
        bytes = (codec == "UTF-8 mark" ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + script.toUtf8();
    }
    const QString project = dir_.filePath(QStringLiteral("named-%1.mkows").arg(runs));
    run_program(project, bytes, QStringList(), dir_.filePath(QStringLiteral("tmp")));
    if (QTest::currentTestFailed())
        return;

    // The text, under the name written, is the only file the run made in the folder.
    QStringList made = QDir(folder).entryList(QDir::Files);
    made.sort();
    QStringList expected{QStringLiteral("кадр.bccfg"), text};
    expected.sort();
    QCOMPARE(made, expected);
    QVERIFY(!fixture::file_bytes(text_file).isEmpty());
    // The project keeps the configuration it loaded (three messages, 40 passes, the whole
    // trace kept), and the trace file it names holds the run's messages.
    mko::io::Workspace stored;
    QCOMPARE(stored.open(project, false), 0);
    const QString kept = dir_.filePath(QStringLiteral("named-%1.bccfg").arg(runs));
    const QString trace = export_stored_config<BcConfig>(stored, 1, kept);
    BcConfig loaded;
    mko::io::load_device_config(&loaded, kept);
    QCOMPARE(int(loaded.frame.messages.size()), 3);
    QCOMPARE(int(loaded.behaviour.repeatePassCount), kPasses);
    QVERIFY2(QFile::exists(trace), qPrintable(trace));
    const qint64 kHeader = 48, kRecord = 88;
    QVERIFY((QFileInfo(trace).size() - kHeader) / kRecord >= 3);
}

void ScriptTracesTest::name_windows_1251_cannot_hold_is_refused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("args");
    const QString temp = dir_.filePath(QStringLiteral("Трассы éü"));
    QTest::newRow("text names given as script arguments")
        << QStringList() << QStringList{dir_.filePath(QStringLiteral("run_é.txt")), dir_.filePath(QStringLiteral("run_ü.txt"))};
    QTest::newRow("temporary folder")
        << QStringList{QStringLiteral("--tempdir"), temp}
        << QStringList{dir_.filePath(QStringLiteral("tempdir-a.txt")), dir_.filePath(QStringLiteral("tempdir-b.txt"))};
}

void ScriptTracesTest::name_windows_1251_cannot_hold_is_refused()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, args);
    static int runs = 0;
    const QString project = dir_.filePath(QStringLiteral("refused-%1.mkows").arg(++runs));
    const QString script_file = dir_.filePath(QStringLiteral("refused-%1.js").arg(runs));
    QVERIFY(fixture::write_file(script_file, kTextUnderArgumentScript));
    for (const QString& folder : options.mid(1))
        QVERIFY(QDir().mkpath(folder));
    QStringList arguments = options;
    arguments << QStringLiteral("--sim=on") << QStringLiteral("--workspace") << project
              << QStringLiteral("--run-script") << script_file;
    for (const QString& arg : QStringList{names_[0]} + args)
        arguments << QStringLiteral("--script-arg") << arg;
    const fixture::ProgramResult run =
        fixture::ProgramProcess(arguments, dir_.filePath(QStringLiteral("refused-%1.log").arg(runs)), dir_.path())
            .wait_for_end(60000);
    QVERIFY(run.finished);
    QVERIFY(run.status != 0);
    // The refusal names each letter the code page lacks by its code.
    const QString told = QString::fromLocal8Bit(run.standard_output + run.standard_error);
    QVERIFY2(told.contains(QStringLiteral("U+00E9")) && told.contains(QStringLiteral("U+00FC")), qPrintable(told));
    // Nothing was written, under any name: no text, no project naming a changed folder.
    for (const QString& arg : args)
        QVERIFY2(!QFile::exists(arg), qPrintable(arg));
    QCOMPARE(question_marked(dir_.path()), QStringList());
    QVERIFY(!QFile::exists(project));
}

void ScriptTracesTest::unwritable_temporary_folder_is_told_with_its_reason()
{
    // Root writes into any folder: the program runs as an ordinary user then, in a folder
    // that user may enter and write.
    const bool as_other_user = geteuid() == 0;
    QTemporaryDir reachable(QStringLiteral("/tmp/tavrin-user-XXXXXX"));
    QVERIFY(reachable.isValid());
    QVERIFY(QFile::setPermissions(reachable.path(), QFile::Permissions(0x7777)));
    const QDir folder(reachable.path());
    QProcessEnvironment environment;
    for (const char* variable : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(variable), folder.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));

    const QString read_only = folder.filePath(QStringLiteral("read-only"));
    QVERIFY(QDir().mkpath(read_only));
    QVERIFY(QFile::setPermissions(read_only, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString config = folder.filePath(QStringLiteral("mt.mtcfg"));
    const QString script_file = folder.filePath(QStringLiteral("monitor.js"));
    QVERIFY(QFile::copy(configs_[2], config));
    QVERIFY(QFile::setPermissions(config, QFile::Permissions(0x6666)));
    QVERIFY(fixture::write_file(script_file, kWholeTraceMonitorScript));
    QVERIFY(QFile::setPermissions(script_file, QFile::Permissions(0x6666)));

    QStringList arguments{QStringLiteral("--sim=on"), QStringLiteral("--tempdir"), read_only,
                          QStringLiteral("--workspace"), folder.filePath(QStringLiteral("ro.mkows")),
                          QStringLiteral("--run-script"), script_file};
    for (const QString& arg : names_ + QStringList{config})
        arguments << QStringLiteral("--script-arg") << arg;
    const fixture::ProgramResult run =
        fixture::ProgramProcess(arguments, folder.filePath(QStringLiteral("ro.log")), folder.path(), environment,
                                as_other_user ? kNobody : 0)
            .wait_for_end(60000);
    if (run.status == fixture::kNoUser)
        QSKIP("root may not become an ordinary user here");
    QVERIFY(run.finished);
    QCOMPARE(run.status, 1); // the monitor did not start: the script's call failed
    // The reason is the file system's own, as any program opening a file there is told it.
    const QString expected = QStringLiteral("Не могу создать временный файл в %1: %2").arg(read_only, qt_error_string(EACCES));
    QVERIFY2(QString::fromLocal8Bit(run.standard_output).split(QLatin1Char('\n')).contains(expected),
             run.standard_output.constData());
    QCOMPARE(QDir(read_only).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void ScriptTracesTest::run_without_its_trace_folder_fails_in_the_script_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<QString>("modeName");
    QTest::addColumn<uint16_t>("other"); // the device that runs between the two failures
    QTest::addColumn<QString>("otherName");
    QTest::newRow("bus controller") << uint16_t(1) << "BC" << uint16_t(4) << "MM";
    QTest::newRow("remote terminal") << uint16_t(2) << "RT" << uint16_t(4) << "MM";
    QTest::newRow("monitor") << uint16_t(4) << "MM" << uint16_t(2) << "RT";
}

void ScriptTracesTest::run_without_its_trace_folder_fails_in_the_script()
{
    QFETCH(uint16_t, mode);
    QFETCH(QString, modeName);
    QFETCH(uint16_t, other);
    QFETCH(QString, otherName);
    const int index = mode == 1 ? 0 : mode == 2 ? 1 : 2;
    const QString tag = QStringLiteral("no-folder-%1").arg(mode);
    // The first run's configuration of the device, saved as a file: it names that run's trace.
    const QString config = dir_.filePath(tag + QStringLiteral(".") + QFileInfo(configs_[index]).suffix());
    QString trace;
    {
        mko::io::Workspace stored;
        QCOMPARE(stored.open(project_, false), 0);
        trace = mode == 1   ? export_stored_config<BcConfig>(stored, mode, config)
                : mode == 2 ? export_stored_config<RTConfig>(stored, mode, config)
                            : export_stored_config<MTConfig>(stored, mode, config);
    }
    QVERIFY2(QFile::exists(trace), qPrintable(trace));

    const QString missing = dir_.filePath(QStringLiteral("no-such-folder"));
    const QString project = dir_.filePath(tag + QStringLiteral(".mkows"));
    const QString text = dir_.filePath(tag + QStringLiteral(".txt"));
    const QString script_file = dir_.filePath(tag + QStringLiteral(".js"));
    QVERIFY(fixture::write_file(script_file, kRunWithoutTraceFolderScript));
    QStringList arguments{QStringLiteral("--sim=on"), QStringLiteral("--tempdir"), missing,
                          QStringLiteral("--workspace"), project, QStringLiteral("--run-script"), script_file};
    for (const QString& arg : {names_[index], modeName, config, text, names_[other == 2 ? 1 : 2], otherName})
        arguments << QStringLiteral("--script-arg") << arg;
    const fixture::ProgramResult run =
        fixture::ProgramProcess(arguments, dir_.filePath(tag + QStringLiteral(".log")), dir_.path()).wait_for_end(60000);
    QVERIFY(run.finished);

    // Each run fails after the reason is told; the script catches the first failure, the
    // second ends it with exit status 1 before it goes on.
    const QString reason = QStringLiteral("Не могу создать временный файл в %1: No such file or directory").arg(missing);
    const QString failure = QStringLiteral("Внутренняя ошибка: отказ инициализации сборщика трассы");
    const QStringList printed = QString::fromUtf8(run.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(printed, (QStringList{reason, QStringLiteral("caught: ") + failure, reason, QStringLiteral("Backtrace:"),
                                   QStringLiteral("Catch exception:"), QStringLiteral("Exception: Error: ") + failure}));
    QCOMPARE(run.status, 1);

    // The device went on showing the stored trace, and the project its script saved names it.
    QCOMPARE(fixture::file_bytes(text), fixture::file_bytes(text_of(mode)));
    QVERIFY2(QFile::exists(trace), qPrintable(trace));
    mko::io::Workspace saved;
    QCOMPARE(saved.open(project, false), 0);
    const QString kept = dir_.filePath(tag + QStringLiteral("-kept.") + QFileInfo(configs_[index]).suffix());
    const QString named = mode == 1   ? export_stored_config<BcConfig>(saved, mode, kept)
                          : mode == 2 ? export_stored_config<RTConfig>(saved, mode, kept)
                                      : export_stored_config<MTConfig>(saved, mode, kept);
    QCOMPARE(named, trace);
}

TAVRIN_TEST_MAIN(ScriptTracesTest)
#include "tst_script_traces.moc"

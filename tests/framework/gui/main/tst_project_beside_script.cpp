// Файл → Создать проект… and Сохранить проект как… in the real program while a script
// has a terminal open without a window (Devices.open): while the script runs and holds
// it, the command is refused before anything is written and the box names the device;
// once the script has ended and left the terminal open, the command switches it off like
// any other device and goes through, and so does closing the main window. Closing the main
// window while the script holds its terminal is refused the same way, running devices and
// all. A script's information object keeps naming its adapter across New project and Open,
// whose device records are new; the device object of a device lost at its start refuses
// every call across them, naming its own device, and reads none of the deleted records.
// The device tree's commands on a terminal without a window do what they say through its
// control. Closing the main window while a script runs that holds no device ends the
// program with the script stopped. An adapter's inspector goes with the project the
// commands give up, its back door closed.

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/program_end.h"
#include "framework/gui/busy_project_question.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/gui/ws_clone_dlg.h"
#include "framework/io/project/workspace.h"
#include "shared/gui_qv7/my_widget.h"
#include "shared/trace/file_trace.h"
#include "tests/framework/gui/main/endless_scripts.h"
#include "tests/framework/gui/main/onboard_memory_configs.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/user_exit.h"
#include "tests/framework/gui/running_devices.h"
#include "tests/framework/gui/window_menu_entries.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/files.h"
#include "tests/support/loss_reports.h"
#include "tests/support/open_project.h"
#include "tests/support/other_program.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"
#include "shared/gui/dialog_runner.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

// Opens a terminal on the first adapter able to be one, without a window, and keeps it
// open while it waits for the program's end.
const char kHoldingScript[] = "function ScriptMain(args) {\n"
                              "  var rt = Devices.open(Devices.find_device_which_support_such_mode(2), 'RT');\n"
                              "  while (true)\n"
                              "    Runtime.wait(20);\n"
                              "}\n";

// Opens the terminal the same way, then ends and leaves the program running.
const char kLeavingScript[] = "function ScriptMain(args) {\n"
                              "  Devices.open(Devices.find_device_which_support_such_mode(2), 'RT');\n"
                              "  return ScriptReturnValue.ContinueExecution;\n"
                              "}\n";

// Takes the information object of a ready adapter and waits for ever: it holds no device.
const char kLoopingScript[] = "function ScriptMain(args) {\n"
                              "  var info = Devices.get_info(3);\n"
                              "  while (true)\n"
                              "    Runtime.wait(200);\n"
                              "}\n";

// The same without a wait: only the script engine's own turns of the event loop let the
// program act.
const char kBusyScript[] = "function ScriptMain(args) {\n"
                           "  var info = Devices.get_info(3);\n"
                           "  while (true) {}\n"
                           "}\n";

// Scripts that say "looping" where the user's Exit is to find them, each in another place
// of the run; what they would print after that must not come.
// The script's own text waits; ScriptMain would run after it.
const char kTextWaitingScript[] = "Runtime.log('looping');\n"
                                  "Runtime.wait(60000);\n"
                                  "Runtime.log('after the wait');\n"
                                  "function ScriptMain(args) {\n"
                                  "  Runtime.log('ScriptMain ran');\n"
                                  "  return ScriptReturnValue.ExitSuccess;\n"
                                  "}\n";

// A nested run's text waits.
const char kNestedTextWaitingScript[] =
    "function ScriptMain(args) {\n"
    "  ExtAPI.run_script(\"Runtime.log('looping'); Runtime.wait(60000); Runtime.log('after the wait');\"\n"
    "      + \"function ScriptMain() { Runtime.log('nested ScriptMain ran'); return 1; }\");\n"
    "  Runtime.log('after the nested run');\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

// Holds a terminal until the file `flag` exists, then closes it and waits for ever.
QString letting_go_script(const QString& flag)
{
    return QStringLiteral("function ScriptMain(args) {\n"
                          "  var rt = Devices.open(Devices.find_device_which_support_such_mode(2), 'RT');\n"
                          "  while (Runtime.execute('test', ['-e', '%1']) != 0)\n"
                          "    Runtime.wait(20);\n"
                          "  Devices.close(rt);\n"
                          "  while (true)\n"
                          "    Runtime.wait(200);\n"
                          "}\n")
        .arg(flag);
}

// The one device of the program that is open: the script's terminal.
mko::core::iface::DeviceInfo* open_device()
{
    mko::core::MKOApplication* application = mko::core::MKOApplication::instance();
    if (!application)
        return nullptr;
    mko::core::DeviceMgr& devices = *application->device_mgr();
    for (int i = 0; i < devices.device_count(); ++i)
        if (devices.device_at(i)->control())
            return devices.device_at(i);
    return nullptr;
}

QString title_of(const QString& file)
{
    return QFileInfo(file).completeBaseName() + QStringLiteral(" - ") + to_qstring(app_display_name());
}

// What the command left, seen from inside the running program.
struct Outcome {
    QStringList messages;
    QStringList questions;
    QString project;
    QString title_before;
    QString title;
    QString status_before;
    QString status;
    QString device;            // the terminal's name
    bool still_open = false;    // a device, the terminal, has its control
    bool adapter_open = false;  // the terminal's adapter
    bool window_shown = true;   // the main window
};

// The program on simulated adapters with `project`, its temporary files in `folder`,
// running `script`.
QStringList program_arguments(const QString& project, const QString& folder, const QString& script)
{
    return {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project, QStringLiteral("--tempdir=") + folder,
            QStringLiteral("--run-script"), script};
}

// Takes the information object of device `number`, tells what it reads, waits until the
// file `flag` exists (the test's command is done by then), and tells what the same object
// reads now, or the error it gives.
QString information_script(int number, const QString& flag)
{
    return QStringLiteral("function ScriptMain(args) {\n"
                          "  var info = Devices.get_info(%1);\n"
                          "  Runtime.log('before: ' + info.name + ' ' + info.state);\n"
                          "  while (Runtime.execute('test', ['-e', '%2']) != 0)\n"
                          "    Runtime.wait(20);\n"
                          "  try {\n"
                          "    Runtime.log('after: ' + info.name + ' ' + info.state);\n"
                          "  } catch (e) {\n"
                          "    Runtime.log('error: ' + e);\n"
                          "  }\n"
                          "  return ScriptReturnValue.ExitSuccess;\n"
                          "}\n")
        .arg(number)
        .arg(flag);
}

// The lines of the program's console output that start with `prefix`.
QStringList output_lines(const QString& file, const QString& prefix)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(fixture::file_bytes(file)).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            lines << line;
    return lines;
}

// The first adapter ready to work in `mode`.
mko::core::DeviceInfo* ready_adapter_for(uint16_t mode)
{
    mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
    for (int i = 0; i < devices.device_count(); ++i) {
        auto* record = dynamic_cast<mko::core::DeviceInfo*>(devices.device_at(i));
        if (record && record->dev_class() == mko::core::dcMKO && record->state() == mko::core::dsReady
            && (uint16_t(record->mko_dev_info()->modes()) & mode) != 0)
            return record;
    }
    return nullptr;
}

// A controller sending to terminal 5, terminal 5 and a monitor, each running in its window
// as the user starts them from the tree; their records, or none when one did not start.
QList<mko::core::DeviceInfo*> start_in_windows(MainWindow& window, const QString& folder)
{
    const QString bc_config = QDir(folder).filePath(QStringLiteral("frame.bccfg"));
    const QString rt_config = QDir(folder).filePath(QStringLiteral("terminal.rtcfg"));
    fixture::write_endless_bc_config(bc_config);
    fixture::write_terminal_5_config(rt_config);
    QList<mko::core::DeviceInfo*> records;
    for (uint16_t mode : {uint16_t(1), uint16_t(2), uint16_t(4)}) {
        mko::core::DeviceInfo* record = ready_adapter_for(mode);
        if (!record || !window.deviceTree()->openDevice(record, mode, nullptr, false))
            return {};
        window.setSelectedDev(record);
        emit window.deviceTree()->itemDoubleClicked(window.deviceTree()->currentItem(), 0); // shows its window
        if (mode != 4)
            record->control()->load_config_from_file(mode == 1 ? bc_config : rt_config);
        record->commands()->run_command()->exec();
        if (!record->is_running())
            return {};
        records << record;
    }
    return records;
}

// The debug messages given while it lives that contain `part`; every message still goes on
// to where it went before.
class DebugMessages {
public:
    explicit DebugMessages(const QString& part)
    {
        part_ = part;
        seen_.clear();
        previous_ = qInstallMessageHandler(&DebugMessages::record);
    }
    ~DebugMessages() { qInstallMessageHandler(previous_); }
    DebugMessages(const DebugMessages&) = delete;
    DebugMessages& operator=(const DebugMessages&) = delete;

    QStringList seen() const { return seen_; }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.contains(part_))
            seen_ << text;
        if (previous_)
            previous_(type, context, text);
    }

    static inline QString part_;
    static inline QStringList seen_;
    static inline QtMessageHandler previous_ = nullptr;
};

// The entries of the Окно menu that name an inspector window.
QStringList inspector_entries(MainWindow& window)
{
    return fixture::window_menu_entries(window).filter(QStringLiteral("ОЗУ и регистры"));
}

// The record the device manager now has for `adapter`.
mko::core::iface::DeviceInfo* record_of(const mko::core::CoreDevice* adapter)
{
    mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
    for (int i = 0; i < devices.device_count(); ++i)
        if (devices.device_at(i)->dev_class() == mko::core::dcMKO && devices.device_at(i)->mko_dev() == adapter)
            return devices.device_at(i);
    return nullptr;
}

// While it lives, the file dialogs of a project command choose `chosen`, and the boxes it
// shows are kept in `messages`.
class ChosenProjectAnswers {
public:
    explicit ChosenProjectAnswers(const QString& chosen)
        : save_([chosen](QWidget*, const QString&, const QString&, const QString&, QString*,
                         QFileDialog::Options) { return chosen; }),
          open_([chosen](QWidget*, const QString&, const QString&, const QString&, QString*,
                         QFileDialog::Options) { return chosen; }),
          box_([this](QWidget*, const QString&, const QString& text) { messages << text; })
    {
    }

    // Triggers the main window's action `command`; what it tells is kept too.
    void trigger(const QString& command)
    {
        auto* window = static_cast<MainWindow*>(mko::core::main_window());
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler recording(&sink);
        window->findChild<QAction*>(command)->trigger();
        messages << sink.texts;
    }

    QStringList messages;

private:
    fixture::ScopedSaveFileDialog save_;
    fixture::ScopedOpenFileDialog open_;
    fixture::ScopedCriticalBox box_;
};

// Opens the adapter USB#11 (no on-board memory) as a controller and starts it with the
// configuration `config`, which asks for on-board memory: the device is lost and switched
// off whole. Once the file `flag` exists (the test's command is done by then) it tries every
// call of the old device object, writing nothing but into the folder `folder`.
QString lost_device_script(const QString& config, const QString& flag, const QString& folder)
{
    return QStringLiteral(
               "function ScriptMain(args) {\n"
               "  var n = -1;\n"
               "  for (var i = 0; i < Devices.ndevices(); ++i) if (Devices.get_info(i).name == 'USB#11') n = i;\n"
               "  var old = Devices.open(n, 'BC');\n"
               "  old.load_config_from_file('%1');\n"
               "  try { old.run(); Runtime.log('run: done'); }\n"
               "  catch (e) { Runtime.log('lost: ' + e.message.split('\\n')[0]); }\n"
               "  while (Runtime.execute('test', ['-e', '%2']) != 0)\n"
               "    Runtime.wait(20);\n"
               "  function tried(what, call) {\n"
               "    try { call(); Runtime.log('old ' + what + ': done'); }\n"
               "    catch (e) { Runtime.log('old ' + what + ': ' + e.message); }\n"
               "  }\n"
               "  tried('run', function () { old.run(); });\n"
               "  tried('stop', function () { old.stop(); });\n"
               "  tried('save_trace_as_text', function () { old.save_trace_as_text('%3/trace.txt'); });\n"
               "  tried('load_config_from_file', function () { old.load_config_from_file('%1'); });\n"
               "  tried('wait_for_end', function () { old.wait_for_end(); });\n"
               "  tried('dump', function () { old.dump('%3/dump.txt', 'Truncate', 0, 4); });\n"
               "  tried('dump_registers', function () { old.dump_registers('%3/registers.txt', 'Truncate'); });\n"
               "  tried('close', function () { Devices.close(old); });\n"
               "  return ScriptReturnValue.ExitSuccess;\n"
               "}\n")
        .arg(config, flag, folder);
}

} // namespace

class ProjectBesideScriptTest : public QObject {
    Q_OBJECT
private slots:
    void command_beside_a_script_terminal_data();
    void command_beside_a_script_terminal();
    void information_object_across_a_project_command_data();
    void information_object_across_a_project_command();
    void lost_device_object_across_a_project_command_data();
    void lost_device_object_across_a_project_command();
    void closing_while_a_script_holds_its_terminal();
    void tree_command_on_a_terminal_without_window_data();
    void tree_command_on_a_terminal_without_window();
    void exit_while_a_script_runs_data();
    void exit_while_a_script_runs();
    void users_command_answered_on_the_screen_data();
    void users_command_answered_on_the_screen();
    void inspector_across_a_project_command_data();
    void inspector_across_a_project_command();
};

void ProjectBesideScriptTest::command_beside_a_script_terminal_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("script_runs"); // the script holds its terminal, else it has ended
    QTest::newRow("new project, the script holds its terminal") << "newAct_" << true;
    QTest::newRow("save as, the script holds its terminal") << "saveAsAct_" << true;
    QTest::newRow("new project, a terminal the script left open") << "newAct_" << false;
    QTest::newRow("save as, a terminal the script left open") << "saveAsAct_" << false;
    QTest::newRow("closing the main window, a terminal the script left open") << "close" << false;
}

void ProjectBesideScriptTest::command_beside_a_script_terminal()
{
    QFETCH(QString, command);
    QFETCH(bool, script_runs);
    const bool saves_as = command == QLatin1String("saveAsAct_");

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString script = dir.filePath(QStringLiteral("hold.js"));
    QVERIFY(fixture::write_file(script, script_runs ? kHoldingScript : kLeavingScript));
    // Save as: a file not there yet. New project: an existing project it would replace.
    const QString chosen = dir.filePath(saves_as ? QStringLiteral("saved_as.mkows") : QStringLiteral("other.mkows"));
    if (!saves_as)
        QVERIFY(fixture::write_used_project(chosen));
    const QByteArray chosen_before = fixture::file_bytes(chosen);

    Outcome seen;
    fixture::ScopedSaveFileDialog answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return chosen; });
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        seen.questions << question;
        return true;
    });
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { seen.messages << text; });
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), script),
        [&] {
            // The terminal is open and, when the script is to have ended, its errors go to
            // boxes again (the script's end gives them back).
            return open_device() && (script_runs || mko::core::Output::shows_boxes());
        },
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            mko::core::iface::DeviceInfo* terminal = open_device();
            seen.device = to_qstring(terminal->name());
            // The adapter outlives the device records, which a new project binds afresh.
            mko::core::CoreDevice* adapter = terminal->mko_dev();
            seen.title_before = window->windowTitle();
            seen.status_before = window->statusBar()->currentMessage();
            {
                fixture::RecordedMessages sink;
                mko::core::Output::ScopedHandler recording(&sink);
                if (command == QLatin1String("close"))
                    window->close();
                else
                    window->findChild<QAction*>(command)->trigger();
                seen.messages << sink.texts;
            }
            seen.project = mko::core::MKOApplication::instance()->project_file();
            seen.title = window->windowTitle();
            seen.status = window->statusBar()->currentMessage();
            seen.window_shown = window->isVisible();
            seen.still_open = open_device() != nullptr;
            seen.adapter_open = adapter && adapter->is_open();
            // A script that waits for ever ends with the program.
            if (script_runs)
                mko::core::ProgramEnd::instance().request(0);
        });
    QCOMPARE(status, 0);
    QCOMPARE(seen.questions, QStringList()); // the terminal does not run
    QVERIFY(!seen.device.isEmpty());

    if (script_runs) {
        // Refused before anything was written or switched off: the script keeps its terminal.
        const QString not_done = saves_as ? QStringLiteral("Проект не сохранен в файл %1").arg(chosen)
                                          : QStringLiteral("Проект %1 не создан").arg(chosen);
        QCOMPARE(seen.messages,
                 QStringList({not_done
                              + QStringLiteral("\nПричина: устройство %1 используется выполняемым сценарием")
                                    .arg(seen.device)}));
        QVERIFY(seen.still_open);
        QVERIFY(seen.adapter_open);
        QCOMPARE(seen.project, project);
        QCOMPARE(seen.title, seen.title_before);
        QCOMPARE(seen.status, seen.status_before);
        QCOMPARE(fixture::file_bytes(chosen), chosen_before);
        QCOMPARE(QFileInfo::exists(chosen), !saves_as);
        return;
    }
    // Switched off like any other device, and the command went through.
    QCOMPARE(seen.messages, QStringList());
    QVERIFY(!seen.still_open);
    QVERIFY(!seen.adapter_open);
    if (command == QLatin1String("close")) {
        QVERIFY(!seen.window_shown);
        return;
    }
    QCOMPARE(seen.project, chosen);
    QCOMPARE(seen.title, title_of(chosen));
    QCOMPARE(seen.status, saves_as ? QStringLiteral("Проект сохранен") : QStringLiteral("Проект создан"));
    QVERIFY(fixture::file_bytes(chosen) != chosen_before);
    // The project given up is still whole on disk.
    mko::io::Workspace left_behind;
    QCOMPARE(left_behind.open(project, false), 0);
}

void ProjectBesideScriptTest::information_object_across_a_project_command_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("number");
    // Device 0 is an adapter another program holds; 3 one that is ready.
    QTest::newRow("new project, the busy adapter") << "newAct_" << 0;
    QTest::newRow("new project, a ready adapter") << "newAct_" << 3;
    QTest::newRow("open, the busy adapter") << "openAct_" << 0;
    QTest::newRow("open, a ready adapter") << "openAct_" << 3;
}

void ProjectBesideScriptTest::information_object_across_a_project_command()
{
    QFETCH(QString, command);
    QFETCH(int, number);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString chosen = dir.filePath(QStringLiteral("other.mkows"));
    QVERIFY(fixture::write_used_project(chosen));
    const QString flag = dir.filePath(QStringLiteral("command.done"));
    const QString script = dir.filePath(QStringLiteral("info.js"));
    QVERIFY(fixture::write_file(script, information_script(number, flag).toUtf8()));
    const QString output = dir.filePath(QStringLiteral("output.txt"));

    ChosenProjectAnswers answers(chosen);
    QString project_after;
    QString adapter_name_after;  // the adapter's own record after the command
    int adapter_state_after = -1;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), script) << QStringLiteral("--output-to-file=") + output,
        [&] { return !output_lines(output, QStringLiteral("before: ")).isEmpty(); },
        [&] {
            mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
            // The adapter outlives the records: it is how the device is found again.
            mko::core::CoreDevice* adapter = nullptr;
            const QString asked = output_lines(output, QStringLiteral("before: ")).value(0);
            for (int i = 0; i < devices.device_count() && !adapter; ++i)
                if (devices.device_at(i)->dev_class() == mko::core::dcMKO
                    && asked.startsWith(QStringLiteral("before: ") + to_qstring(devices.device_at(i)->name())
                                        + QLatin1Char(' ')))
                    adapter = devices.device_at(i)->mko_dev();
            answers.trigger(command);
            project_after = mko::core::MKOApplication::instance()->project_file();
            for (int i = 0; i < devices.device_count(); ++i)
                if (adapter && devices.device_at(i)->dev_class() == mko::core::dcMKO
                    && devices.device_at(i)->mko_dev() == adapter) {
                    adapter_name_after = to_qstring(devices.device_at(i)->name());
                    adapter_state_after = devices.device_at(i)->state();
                }
            fixture::write_file(flag, "done");
        });
    QCOMPARE(status, 0);
    QCOMPARE(answers.messages, QStringList());
    QCOMPARE(project_after, chosen); // the records were bound afresh
    QVERIFY(!adapter_name_after.isEmpty());
    // The object still names the adapter it was asked about, as the project now has it.
    const QStringList before = output_lines(output, QStringLiteral("before: "));
    QCOMPARE(before.size(), 1);
    QVERIFY2(before.first().startsWith(QStringLiteral("before: ") + adapter_name_after + QLatin1Char(' ')),
             qPrintable(before.first()));
    const int script_state = adapter_state_after == mko::core::dsInspected ? mko::core::dsReady : adapter_state_after;
    QCOMPARE(output_lines(output, QStringLiteral("after: ")),
             QStringList({QStringLiteral("after: %1 %2").arg(adapter_name_after).arg(script_state)}));
    QCOMPARE(output_lines(output, QStringLiteral("error: ")), QStringList());
}

void ProjectBesideScriptTest::lost_device_object_across_a_project_command_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("new project") << "newAct_";
    QTest::newRow("open") << "openAct_";
}

// A device lost at its start is switched off whole, and the script holds it no more: the
// user may give up the project while the script waits. The records go with the project;
// every later call of the script's old device object is refused, naming its own device,
// and writes nothing.
void ProjectBesideScriptTest::lost_device_object_across_a_project_command()
{
    QFETCH(QString, command);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString chosen = dir.filePath(QStringLiteral("other.mkows"));
    QVERIFY(fixture::write_used_project(chosen));
    const QString config = dir.filePath(QStringLiteral("onboard.bccfg"));
    fixture::write_controller_config(config, Conf::RamOnBoard);
    const QString written = dir.filePath(QStringLiteral("written"));
    QVERIFY(QDir().mkpath(written));
    const QString flag = dir.filePath(QStringLiteral("command.done"));
    const QString script = dir.filePath(QStringLiteral("lost.js"));
    QVERIFY(fixture::write_file(script, lost_device_script(config, flag, written).toUtf8()));
    const QString output = dir.filePath(QStringLiteral("output.txt"));

    ChosenProjectAnswers answers(chosen);
    QString project_after;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), script) << QStringLiteral("--output-to-file=") + output,
        [&] { return !output_lines(output, QStringLiteral("lost: ")).isEmpty(); },
        [&] {
            answers.trigger(command);
            project_after = mko::core::MKOApplication::instance()->project_file();
            fixture::write_file(flag, "done");
        });
    QCOMPARE(status, 0);
    QCOMPARE(output_lines(output, QStringLiteral("lost: ")), QStringList{QStringLiteral("lost: Устройство потеряно.")});
    QVERIFY2(project_after == chosen, qPrintable(answers.messages.join(QLatin1Char('\n')))); // the records were bound afresh
    const QString refused = QStringLiteral(": Устройство USB#11 не открыто");
    QStringList expected;
    for (const char* call : {"run", "stop", "save_trace_as_text", "load_config_from_file", "wait_for_end", "dump",
                             "dump_registers", "close"})
        expected << QStringLiteral("old ") + QLatin1String(call) + refused;
    QCOMPARE(output_lines(output, QStringLiteral("old ")), expected);
    QCOMPARE(QDir(written).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // The lost device's control went with it; none other was made.
    QCOMPARE(mko::core::DeviceControl::live_count(), 0);
}

void ProjectBesideScriptTest::closing_while_a_script_holds_its_terminal()
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString script = dir.filePath(QStringLiteral("hold.js"));
    QVERIFY(fixture::write_file(script, kHoldingScript));

    QStringList messages;
    QStringList questions;
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return true;
    });
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { messages << text; });
    QString terminal_name;
    bool started = false;
    QList<fixture::Seen> before;
    QList<fixture::Seen> after;
    bool held_still_open = false;
    bool main_window_shown = false;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), script),
        [&] { return open_device() != nullptr; },
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            mko::core::iface::DeviceInfo* terminal = open_device();
            terminal_name = to_qstring(terminal->name());
            const QList<mko::core::DeviceInfo*> running = start_in_windows(*window, dir.path());
            started = running.size() == 3;
            for (mko::core::DeviceInfo* record : running)
                before << fixture::seen(record);
            {
                fixture::RecordedMessages sink;
                mko::core::Output::ScopedHandler recording(&sink);
                window->close();
                messages << sink.texts;
            }
            for (mko::core::DeviceInfo* record : running)
                after << fixture::seen(record);
            held_still_open = terminal->control() != nullptr;
            main_window_shown = window->isVisible();
            // TAVRIN_BESIDE_SCRIPT_PICTURES=<folder> keeps pictures of the main window and of
            // the box as the user sees them (xvfb-run).
            const QString pictures = qEnvironmentVariable("TAVRIN_BESIDE_SCRIPT_PICTURES");
            if (!pictures.isEmpty()) {
                window->resize(1366, 700);
                fixture::save_picture(*window, pictures, QStringLiteral("close-refused-main-window"));
                QMessageBox shown(QMessageBox::Critical, QStringLiteral("Ошибка"), messages.value(0), QMessageBox::Ok,
                                  window);
                fixture::save_picture(shown, pictures, QStringLiteral("close-refused-box"));
            }
            mko::core::ProgramEnd::instance().request(0);
        });
    QCOMPARE(status, 0);
    QVERIFY(started);
    // Refused before the question about running devices, with the reason.
    QCOMPARE(questions, QStringList());
    QCOMPARE(messages, QStringList({QStringLiteral("Программа не закрыта\nПричина: устройство %1 используется "
                                                   "выполняемым сценарием")
                                        .arg(terminal_name)}));
    const fixture::Seen running_in_window{true, true, true};
    QCOMPARE(before, QList<fixture::Seen>({running_in_window, running_in_window, running_in_window}));
    QCOMPARE(after, before);
    QVERIFY(held_still_open);
    QVERIFY(main_window_shown);
}

void ProjectBesideScriptTest::tree_command_on_a_terminal_without_window_data()
{
    QTest::addColumn<bool>("script_runs");
    QTest::addColumn<QStringList>("commands"); // the tree's entries, in turn
    QTest::addColumn<int>("state");            // the terminal's afterwards
    QTest::addColumn<int>("mode_questions");   // configuration dialogs shown (all cancelled)
    QTest::addColumn<QString>("message");

    const int closed = mko::core::dsReady;
    QTest::newRow("switch off") << false << QStringList{"disconnect"} << closed << 0 << QString();
    QTest::newRow("start") << false << QStringList{"start"} << int(mko::core::dsRunning) << 0 << QString();
    QTest::newRow("start, then stop") << false << QStringList{"start", "stop"} << int(mko::core::dsPaused) << 0
                                      << QString();
    QTest::newRow("change mode, cancelled") << false << QStringList{"changemode"} << closed << 1 << QString();
    QTest::newRow("switch off while the script holds it")
        << true << QStringList{"disconnect"} << int(mko::core::dsPaused) << 0
        << QStringLiteral("Закрытие невозможно.\nУстройство %1 используется выполняемым сценарием.");
    QTest::newRow("change mode while the script holds it")
        << true << QStringList{"changemode"} << int(mko::core::dsPaused) << 0
        << QStringLiteral("Закрытие невозможно.\nУстройство %1 используется выполняемым сценарием.");
}

void ProjectBesideScriptTest::tree_command_on_a_terminal_without_window()
{
    QFETCH(bool, script_runs);
    QFETCH(QStringList, commands);
    QFETCH(int, state);
    QFETCH(int, mode_questions);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString script = dir.filePath(QStringLiteral("terminal.js"));
    QVERIFY(fixture::write_file(script, script_runs ? kHoldingScript : kLeavingScript));

    QStringList messages;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { messages << text; });
    int dialogs = 0;
    const fixture::ScopedDialogRunner cancel([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    QStringList not_offered;
    int state_after = -1;
    bool adapter_open = false;
    QString terminal_name;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), script),
        [&] { return open_device() && (script_runs || mko::core::Output::shows_boxes()); },
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            DeviceTree* tree = window->deviceTree();
            mko::core::iface::DeviceInfo* terminal = open_device();
            terminal_name = to_qstring(terminal->name());
            mko::core::CoreDevice* adapter = terminal->mko_dev();
            {
                fixture::RecordedMessages sink;
                mko::core::Output::ScopedHandler recording(&sink);
                for (const QString& command : commands) {
                    // Picked in the tree as the user does, its menu brought up to date.
                    window->setSelectedDev(terminal);
                    tree->updateMenus();
                    QAction* action = command == QLatin1String("disconnect") ? tree->disconnect_action()
                                      : command == QLatin1String("start")    ? tree->start_action()
                                      : command == QLatin1String("stop")     ? tree->stop_action()
                                                                              : tree->changemode_action();
                    if (!action->isEnabled())
                        not_offered << command;
                    action->trigger();
                }
                messages << sink.texts;
            }
            state_after = terminal->state();
            adapter_open = adapter->is_open();
            if (script_runs)
                mko::core::ProgramEnd::instance().request(0);
        });
    QCOMPARE(status, 0);
    QCOMPARE(not_offered, QStringList());
    QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList({message.arg(terminal_name)}));
    QCOMPARE(dialogs, mode_questions);
    QCOMPARE(state_after, state);
    QCOMPARE(adapter_open, state != mko::core::dsReady);
}

void ProjectBesideScriptTest::exit_while_a_script_runs_data()
{
    QTest::addColumn<QString>("script"); // "looping", "busy" or "letting go"
    QTest::addColumn<QString>("route");  // how the user ends the program
    QTest::addColumn<bool>("devices_run"); // the user's controller, terminal and monitor run in their windows

    QTest::newRow("Файл → Выход, a script waiting in a loop") << "looping" << "menu" << false;
    QTest::newRow("Ctrl+Q, a script waiting in a loop") << "looping" << "keys" << false;
    QTest::newRow("the window's close button, a script waiting in a loop") << "looping" << "close" << false;
    QTest::newRow("the window's close button, a script looping without a wait") << "busy" << "close" << false;
    QTest::newRow("Файл → Выход, the user's devices running beside the script") << "looping" << "menu" << true;
    QTest::newRow("Файл → Выход, refused while the script holds a terminal, then once it let go")
        << "letting go" << "menu" << false;
    QTest::newRow("Файл → Выход, the script's own text waiting") << "text waits" << "menu" << false;
    QTest::newRow("Файл → Выход, a nested run's text waiting") << "nested text waits" << "menu" << false;
    QTest::newRow("Файл → Выход, the text of a thrown value asked for") << "thrown text" << "menu" << false;
    QTest::newRow("Файл → Выход, nested runs the script keeps queuing") << "queuing" << "menu" << false;
}

void ProjectBesideScriptTest::exit_while_a_script_runs()
{
    QFETCH(QString, script);
    QFETCH(QString, route);
    QFETCH(bool, devices_run);
    // The documented status of a program the user ended while its script ran.
    constexpr int kInterrupted = 2;
    // The status of a program that did not end by itself and that the test ended.
    constexpr int kGaveUp = 99;

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString flag = dir.filePath(QStringLiteral("let.go"));
    const QString file = dir.filePath(QStringLiteral("script.js"));
    const bool letting_go = script == QLatin1String("letting go");
    QString text = script == QLatin1String("busy")                ? QString::fromLatin1(kBusyScript)
                   : letting_go                                    ? letting_go_script(flag)
                   : script == QLatin1String("text waits")        ? QString::fromLatin1(kTextWaitingScript)
                   : script == QLatin1String("nested text waits") ? QString::fromLatin1(kNestedTextWaitingScript)
                   : script == QLatin1String("thrown text")       ? fixture::thrown_text_script(QStringLiteral("looping"))
                   : script == QLatin1String("queuing")           ? fixture::queuing_nested_runs_script(QStringLiteral("looping"))
                                                                   : QString::fromLatin1(kLoopingScript);
    // The script says when it has come to its loop.
    text.replace(QStringLiteral("\n  while (true)"), QStringLiteral("\n  Runtime.log('looping');\n  while (true)"));
    QVERIFY(fixture::write_file(file, text.toUtf8()));
    const QString output = dir.filePath(QStringLiteral("output.txt"));

    QStringList messages;
    QStringList questions;
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return true;
    });
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { messages << text; });
    const DebugMessages stopped(QStringLiteral("the script was stopped by the program's end"));
    QTimer give_up;
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, [] { mko::core::ProgramEnd::instance().request(kGaveUp); });
    QElapsedTimer ending;
    QString terminal;   // the terminal the script held when the first Exit came
    bool refused_shown = false;
    bool devices_started = !devices_run;
    bool window_shown = true;
    const auto end_now = [&](MainWindow& window) {
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler recording(&sink);
        fixture::end_by_user(route, window);
        messages << sink.texts;
    };
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), file) << QStringLiteral("--output-to-file=") + output,
        [&] {
            if (!letting_go)
                return !output_lines(output, QStringLiteral("looping")).isEmpty();
            // First while the script holds its terminal: refused; then the script lets it go.
            if (terminal.isEmpty()) {
                mko::core::iface::DeviceInfo* held = open_device();
                if (!held)
                    return false;
                terminal = to_qstring(held->name());
                auto* window = static_cast<MainWindow*>(mko::core::main_window());
                end_now(*window);
                refused_shown = window->isVisible();
                fixture::write_file(flag, "go");
                return false;
            }
            return !output_lines(output, QStringLiteral("looping")).isEmpty();
        },
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            if (devices_run)
                devices_started = start_in_windows(*window, dir.path()).size() == 3;
            give_up.start(20000);
            ending.start();
            end_now(*window);
            window_shown = window->isVisible();
        });
    const qint64 took = ending.elapsed();

    QVERIFY(devices_started);
    QCOMPARE(status, kInterrupted);
    QVERIFY2(took < 5000, qPrintable(QStringLiteral("the program ended %1 ms after Exit").arg(took)));
    QVERIFY(!window_shown);
    // The script was stopped by the program's end, not left behind: nothing of it ran after.
    QCOMPARE(stopped.seen().size(), 1);
    QCOMPARE(fixture::besides_loss_reports(output_lines(output, QString()).filter(QRegularExpression(QStringLiteral(".")))),
             QStringList{QStringLiteral("looping")});
    const QStringList asked =
        devices_run ? QStringList({QStringLiteral("Имеются работающие устройства,\nвы уверены, что хотите закрыть "
                                                  "текущий проект ?")})
                    : QStringList();
    QCOMPARE(questions, asked);
    if (letting_go) {
        QVERIFY(refused_shown);
        QCOMPARE(messages, QStringList({QStringLiteral("Программа не закрыта\nПричина: устройство %1 используется "
                                                       "выполняемым сценарием")
                                            .arg(terminal)}));
    } else {
        // The user's devices stop as the program ends; a loaded machine may have held their
        // watchers up, and a loss told then is the truth, not a refusal.
        QCOMPARE(fixture::besides_loss_reports(messages), QStringList());
    }
    if (devices_run) {
        // The controller's trace (the one of the three that keeps its whole run in a file)
        // is on disk, complete, with its records.
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("mkotrace*")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile trace_file(dir.filePath(files.front()));
        QVERIFY(trace_file.open(QIODevice::ReadOnly));
        const trace::FileTrace trace(trace_file, 0);
        QCOMPARE(trace.openWarning(), QString());
        QCOMPARE(int(trace.mode()), 1);
        QVERIFY(trace.size() > 0);
    }
}

void ProjectBesideScriptTest::users_command_answered_on_the_screen_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("answer"); // %1: the terminal, %2: the chosen project

    const QString exit_refused =
        QStringLiteral("Программа не закрыта\nПричина: устройство %1 используется выполняемым сценарием");
    QTest::newRow("Файл → Выход") << "menu" << exit_refused;
    QTest::newRow("Ctrl+Q") << "keys" << exit_refused;
    QTest::newRow("the window's close button") << "close" << exit_refused;
    QTest::newRow("Файл → Создать проект")
        << "new project" << QStringLiteral("Проект %2 не создан\nПричина: устройство %1 используется выполняемым сценарием");
    QTest::newRow("the tree's «Отключить»")
        << "tree" << QStringLiteral("Закрытие невозможно.\nУстройство %1 используется выполняемым сценарием.");
}

// The user's own command, refused while a command-line script holds a terminal, is answered
// in a box on the screen (not on the script's console), and the box holds nothing: the
// script's waits and its log go on while nobody closes it.
void ProjectBesideScriptTest::users_command_answered_on_the_screen()
{
    QFETCH(QString, route);
    QFETCH(QString, answer);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString chosen = dir.filePath(QStringLiteral("new.mkows"));
    const QString file = dir.filePath(QStringLiteral("ticking.js"));
    QVERIFY(fixture::write_file(file, "function ScriptMain(args) {\n"
                                      "  var rt = Devices.open(Devices.find_device_which_support_such_mode(2), 'RT');\n"
                                      "  for (var n = 0; ; ++n) {\n"
                                      "    Runtime.log('tick ' + n);\n"
                                      "    Runtime.wait(20);\n"
                                      "  }\n"
                                      "}\n"));
    const QString output = dir.filePath(QStringLiteral("output.txt"));
    fixture::ScopedSaveFileDialog save_answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return chosen; });
    const auto ticks = [&] { return output_lines(output, QStringLiteral("tick ")).size(); };
    const auto shown_box = []() -> QMessageBox* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    };

    // A box that waits for its OK holds the script with it: closed after 10 s, and noted.
    bool held_by_a_box = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            held_by_a_box = true;
            modal->close();
        }
    });
    QString terminal;
    int ticks_at_command = -1;
    QPointer<QMessageBox> box_after_command;
    QString shown_text;
    bool box_still_shown = false;
    bool window_shown = false;
    bool terminal_open = false;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path(), file) << QStringLiteral("--output-to-file=") + output,
        [&] {
            if (ticks_at_command >= 0) // the script went on for 10 more turns since the command
                return ticks() >= ticks_at_command + 10 || held_by_a_box;
            mko::core::iface::DeviceInfo* held = open_device();
            if (!held || ticks() == 0)
                return false;
            terminal = to_qstring(held->name());
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            ticks_at_command = ticks();
            watchdog.start(10000);
            if (route == QLatin1String("new project")) {
                window->findChild<QAction*>(QStringLiteral("newAct_"))->trigger();
            } else if (route == QLatin1String("tree")) {
                window->setSelectedDev(held);
                window->deviceTree()->updateMenus();
                window->deviceTree()->disconnect_action()->trigger();
            } else {
                fixture::end_by_user(route, *window);
            }
            box_after_command = shown_box();
            return false;
        },
        [&] {
            watchdog.stop();
            box_still_shown = box_after_command && box_after_command->isVisible();
            // TAVRIN_BESIDE_SCRIPT_PICTURES=<folder> keeps the screen as the user sees it with
            // the box up while the script goes on (xvfb-run, QT_QPA_PLATFORM=xcb).
            const QString pictures = qEnvironmentVariable("TAVRIN_BESIDE_SCRIPT_PICTURES");
            if (!pictures.isEmpty() && box_still_shown) {
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    QDir(pictures).filePath(QStringLiteral("answered-on-the-screen-%1.png").arg(route).replace(' ', '-')));
            }
            if (box_after_command) {
                shown_text = box_after_command->text();
                box_after_command->close();
            }
            window_shown = mko::core::main_window()->isVisible();
            terminal_open = open_device() != nullptr;
            mko::core::ProgramEnd::instance().request(0);
        });

    QCOMPARE(status, 0);
    QVERIFY(!held_by_a_box);
    QVERIFY2(box_still_shown, "no box on the screen while the script went on");
    QCOMPARE(shown_text, answer.arg(terminal, QDir::toNativeSeparators(chosen)));
    // The answer is the user's: the script's console does not carry it.
    QCOMPARE(output_lines(output, answer.section(QLatin1Char('\n'), 0, 0).arg(terminal, QDir::toNativeSeparators(chosen))),
             QStringList());
    QVERIFY(window_shown);
    QVERIFY(terminal_open);
    QVERIFY(!QFileInfo::exists(chosen));
}

void ProjectBesideScriptTest::inspector_across_a_project_command_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("busy"); // the chosen project is held by another program: opened as a copy
    QTest::newRow("new project") << "newAct_" << false;
    QTest::newRow("open") << "openAct_" << false;
    QTest::newRow("open as a copy") << "openAct_" << true;
    QTest::newRow("save as") << "saveAsAct_" << false;
}

void ProjectBesideScriptTest::inspector_across_a_project_command()
{
    QFETCH(QString, command);
    QFETCH(bool, busy);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString chosen = dir.filePath(command == QLatin1String("saveAsAct_") ? QStringLiteral("saved_as.mkows")
                                                                              : QStringLiteral("other.mkows"));
    if (command != QLatin1String("saveAsAct_"))
        QVERIFY(fixture::write_used_project(chosen));
    std::unique_ptr<fixture::OtherProgram> holder;
    if (busy) {
        holder = std::make_unique<fixture::OtherProgram>(QStringLiteral(PROJECT_HOLDER), QStringList{chosen});
        QCOMPARE(holder->answer(), QStringLiteral("0"));
    }
    const QString opened = busy ? dir.filePath(QStringLiteral("other.1.mkows")) : chosen;

    const auto choose = [&](QWidget*, const QString&, const QString&, const QString&, QString*,
                            QFileDialog::Options) { return chosen; };
    fixture::ScopedSaveFileDialog save_answer(choose);
    fixture::ScopedOpenFileDialog open_answer(choose);
    const BusyProjectQuestion previous_question = set_busy_project_question(
        [](const QString&, const QString&, const QString&, QWidget*) { return int(WSCloneDlg::chClone); });
    QStringList messages;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { messages << text; });

    struct Seen {
        bool opened = false;           // the inspector, before the command
        QString project;
        bool old_window_left = true;   // the inspector window of before still exists
        bool record_knows_one = true;  // the adapter's record has an inspector
        int state = -1;
        QString item;                  // the adapter's entry in the tree
        QString entry;                 // the tree's inspect entry for the adapter
        QStringList menu;              // the Окно menu's inspector entries
        int empty_frames = -1;         // frames in the workspace without their window
        int closed_handles = -1;       // closes of the old inspector's back door
        int windows_again = -1;        // inspector windows after «Инспектировать» once more
        int state_again = -1;
        QStringList menu_again;
    } seen;
    const QStringList arguments{QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                                QStringLiteral("--tempdir=") + dir.path()};
    const int status = fixture::run_in_process(arguments, [&] {
        auto* window = static_cast<MainWindow*>(mko::core::main_window());
        DeviceTree* tree = window->deviceTree();
        mko::core::iface::DeviceInfo* record = ready_adapter_for(1);
        if (!record)
            return;
        const mko::core::CoreDevice* adapter = record->mko_dev();
        const auto inspect = [&](mko::core::iface::DeviceInfo* device) {
            window->setSelectedDev(device);
            tree->updateMenus();
            tree->inspect_action()->trigger();
        };
        inspect(record);
        QPointer<MyWidget> inspector = qobject_cast<MyWidget*>(record->inspector());
        seen.opened = inspector && record->state() == mko::core::dsInspected
                      && inspector_entries(*window).size() == 1;
        if (!seen.opened)
            return;
        const int handle = inspector->accessHandle();
        fixture::start_call_log();
        {
            fixture::RecordedMessages sink;
            mko::core::Output::ScopedHandler recording(&sink);
            window->findChild<QAction*>(command)->trigger();
            messages << sink.texts;
        }
        seen.closed_handles = fixture::logged_calls().filter(QStringLiteral("mspi_CloseAccess(%1)").arg(handle)).size();
        seen.project = mko::core::MKOApplication::instance()->project_file();
        seen.old_window_left = !inspector.isNull();
        mko::core::iface::DeviceInfo* now = record_of(adapter);
        if (!now)
            return;
        seen.record_knows_one = now->inspector() != nullptr;
        seen.state = now->state();
        if (DeviceItem* item = tree->findItem(now))
            seen.item = item->text(0);
        window->setSelectedDev(now);
        tree->updateMenus();
        seen.entry = tree->inspect_action()->text();
        seen.menu = inspector_entries(*window);
        seen.empty_frames = 0;
        for (QMdiSubWindow* frame : window->workspace()->subWindowList())
            if (!frame->widget())
                ++seen.empty_frames;
        // TAVRIN_BESIDE_SCRIPT_PICTURES=<folder>: the main window after the command (xvfb-run).
        const QString pictures = qEnvironmentVariable("TAVRIN_BESIDE_SCRIPT_PICTURES");
        if (!pictures.isEmpty()) {
            window->resize(1366, 700);
            fixture::save_picture(*window, pictures,
                                  QStringLiteral("inspector-after-")
                                      + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        }
        // «Инспектировать» once more: one inspector on the adapter, the one its record knows.
        inspect(now);
        seen.windows_again = window->findChildren<MyWidget*>().size();
        seen.state_again = now->state();
        seen.menu_again = inspector_entries(*window);
    });
    set_busy_project_question(previous_question);
    QCOMPARE(status, 0);
    QVERIFY(seen.opened);
    QCOMPARE(messages, QStringList());
    QCOMPARE(seen.project, opened);
    // Closed with the project given up, its back door with it, like an open device.
    QVERIFY2(!seen.old_window_left, "the inspector window of before is still open");
    QCOMPARE(seen.closed_handles, 1);
    QVERIFY(!seen.record_knows_one);
    QCOMPARE(seen.state, int(mko::core::dsReady));
    QVERIFY2(seen.item.contains(QStringLiteral("ОТКЛЮЧЕНО")), qPrintable(seen.item));
    QCOMPARE(seen.entry, QStringLiteral("Инспектировать"));
    QCOMPARE(seen.menu, QStringList());
    QCOMPARE(seen.empty_frames, 0);
    QCOMPARE(seen.windows_again, 1);
    QCOMPARE(seen.state_again, int(mko::core::dsInspected));
    QCOMPARE(seen.menu_again.size(), 1);
}

TAVRIN_TEST_MAIN(ProjectBesideScriptTest)
#include "tst_project_beside_script.moc"

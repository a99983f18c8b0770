// A command that comes while a monitor's trace is exported, in the real program in the
// test's own process. The export turns the event loop to draw its progress box; a command
// fired then (the project commands, closing, the tree's and the window's switch-off, the
// device's run and the window's import) must not take away the window, the box or the
// trace the export reads: it is refused with a box saying why, the device stays open, and
// the export ends whole on disk. The same beside a script's save_trace_as_text, whose
// device the script holds; the user's «Прервать» of a script's export is the script's error.

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/device_hold.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/program_end.h"
#include "framework/gui/busy_project_question.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/extAPI/script_runner.h"
#include "framework/gui/ws_clone_dlg.h"
#include "modules/mt/mt_control.h"
#include "modules/mt/mt_window.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/gui/trace_control.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/progress.h"
#include "shared/trace/trace_text_export.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/shared/trace/long_trace_file.h"
#include "tests/support/clipped_texts.h"
#include "tests/support/files.h"
#include "tests/support/open_project.h"
#include "tests/support/other_program.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Long enough for the export to turn the event loop with its progress box on screen, which is the
// moment the tests need. In a trace file this makes 48 + 88 * 50000 = 4400048 bytes.
constexpr int kMessages = 50000;
// The save dialog hands one of these two filters back as the selected one, next to a target name
// with the matching extension, to ask for a text or a trace file.
const QString kTextFilter = QStringLiteral("Текстовой файл (*.txt)");
const QString kTraceFilter = QStringLiteral("Файл с трассой (*.mttrc)");

// The text the export of the trace file `source` should write, by the export function
// alone on a trace read afresh from the file.
QByteArray expected_text(const QString& source, int width, bool extended, const QString& path)
{
    // The export function wants a progress object. This one shows nothing and never cancels, so
    // the expected text is always written to its end.
    struct : trace::IProgress {
        void setRange(int, int) override {}
        void setValue(int) override {}
        bool wasCanceled() override { return false; }
    } progress;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // The trace is built on the open file, which is declared before it and so outlives it.
    trace::FileTrace stored(file, 0);
    export_trace_as_text(stored, 4, width, extended, path, progress);
    return fixture::file_bytes(path);
}

// The first adapter ready to work as a monitor.
mko::core::DeviceInfo* ready_monitor_adapter()
{
    return fixture::ready_adapter(4);
}

// A monitor opened in its window from the tree, as the user does, showing the stored
// trace `source` on its trace tab; its window, or none.
MTWindow* monitor_in_window(MainWindow& window, mko::core::DeviceInfo* record, const QString& source)
{
    if (!fixture::open_in_window(window, record, 4))
        return nullptr;
    // The window is reached through the device's control. Each cast that fails gives none, which
    // the callers turn into a failed test instead of going on without a monitor.
    auto* control = dynamic_cast<MTControl*>(record->control());
    auto* monitor = control ? dynamic_cast<MTWindow*>(control->window()) : nullptr;
    if (!monitor)
        return nullptr;
    // The stored trace takes the place of a recorded one, so the monitor has something to export
    // without having been run.
    control->traceControl()->loadTraceFile(source, false);
    auto* tabs = monitor->findChild<QTabWidget*>(QStringLiteral("tabWidget_"));
    if (!tabs || !monitor->findChild<QWidget*>(QStringLiteral("tab")))
        return nullptr;
    tabs->setCurrentWidget(monitor->findChild<QWidget*>(QStringLiteral("tab")));
    return monitor;
}

QStringList program_arguments(const QString& project, const QString& folder)
{
    // What all three tests start the program with. The two tests with a script append their output
    // file and script to this list.
    return {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
            QStringLiteral("--tempdir=") + folder};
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

// Waits for the flag file, takes the monitor open in its window (the one device open and
// not running: a script's state 3) and saves its trace as text into `target`.
QString saving_script(const QString& flag, const QString& target)
{
    // The wait loop runs the system's test command with -e, which gives 0 once the flag file
    // exists. The flag therefore has to be written after the monitor is open, or the search for
    // state 3 would find no device. Both paths go in with one arg() call, so a percent sign in the
    // first cannot be taken for the place of the second.
    return QStringLiteral("function ScriptMain(args) {\n"
                          "  while (Runtime.execute('test', ['-e', '%1']) != 0)\n"
                          "    Runtime.wait(20);\n"
                          "  var n = 0;\n"
                          "  while (n < Devices.ndevices() && Devices.get_info(n).state != 3)\n"
                          "    ++n;\n"
                          "  var mt = Devices.open_already_opened(n);\n"
                          "  try {\n"
                          "    mt.save_trace_as_text('%2');\n"
                          "    Runtime.log('saved');\n"
                          "  } catch (e) {\n"
                          "    Runtime.log('error: ' + e);\n"
                          "  }\n"
                          "  return ScriptReturnValue.ExitSuccess;\n"
                          "}\n")
        .arg(flag, target);
}

// Runs a script that takes the monitor open in its window and makes one call on it
// (`call`: "Devices.close", "run", "load_config_from_file", "save_trace_as_text" into
// `target`); what the call gave: "done", or "caught: " and the script's error.
QString script_call(const QString& call, const QString& target)
{
    // Calls that need an argument are spelled out, and any other name becomes a call without one:
    // "run" gives "mt.run()". Devices.close is the exception in form, since it takes the device as
    // its argument.
    const QString made = call == QLatin1String("Devices.close")               ? QStringLiteral("Devices.close(mt)")
                         : call == QLatin1String("load_config_from_file")     ? QStringLiteral("mt.load_config_from_file('%1')")
                                                                                    .arg(QStringLiteral(MT_CONFIG))
                         : call == QLatin1String("save_trace_as_text")        ? QStringLiteral("mt.save_trace_as_text('%1')")
                                                                                    .arg(target)
                                                                              : QStringLiteral("mt.%1()").arg(call);
    // The script's own catch turns a refusal into its return value. A thrown error reads "Error:
    // ..." as text, so a refused call comes back as "caught: Error: ..." and can be compared like
    // the text of a box.
    mko::extAPI::ScriptRunner runner(QString(), {}, nullptr);
    return runner
        .run_script(QStringLiteral("function ScriptMain(args) {\n"
                                   "  var n = 0;\n"
                                   "  while (n < Devices.ndevices() && Devices.get_info(n).state != 3)\n"
                                   "    ++n;\n"
                                   "  var mt = Devices.open_already_opened(n);\n"
                                   "  try {\n"
                                   "    %1;\n"
                                   "    return 'done';\n"
                                   "  } catch (e) {\n"
                                   "    return 'caught: ' + e;\n"
                                   "  }\n"
                                   "}\n")
                        .arg(made))
        .toString();
}

QAction* tree_action(MainWindow& window, mko::core::iface::DeviceInfo* record, const QString& command)
{
    // The device is selected before the menus are updated, so that the action returned belongs to
    // this device and has the state the user would find. Any command but "tree: switch off" gives
    // the change of mode.
    window.setSelectedDev(record);
    window.deviceTree()->updateMenus();
    return command == QLatin1String("tree: switch off") ? window.deviceTree()->disconnect_action()
                                                        : window.deviceTree()->changemode_action();
}

} // namespace

// Three tests driven by data rows, which differ in how they hit the right moment. The first fires
// its command from a zero timer inside the window's export, the second polls for the progress box
// of a script's export, and the third waits until a script holds the device. Each runs the program
// in the test's process, gathers what happened in local variables and checks them after the run.
class CommandDuringExportTest : public QObject {
    Q_OBJECT
private slots:
    void command_in_the_first_moments_of_an_export_data();
    void command_in_the_first_moments_of_an_export();
    void tree_command_beside_a_script_saving_the_trace_data();
    void tree_command_beside_a_script_saving_the_trace();
    void command_on_a_device_a_script_holds_data();
    void command_on_a_device_a_script_holds();
};

void CommandDuringExportTest::command_in_the_first_moments_of_an_export_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("text");     // a text export, else a trace file
    QTest::addColumn<QString>("refusal"); // %1: the monitor's name

    // The place for the name stays open here because the device is known only once the program
    // runs. Where a refusal names the device twice, as in the switch-off one, a single arg(name)
    // fills both places, since they have the same number.
    const QString because = QStringLiteral("\nПричина: выполняется экспорт трассы устройства %1");
    // The tree refuses in words of its own, which is why its two commands do not use the common
    // ending.
    const QString tree = QStringLiteral("Закрытие невозможно.\nВыполняется экспорт трассы устройства %1.");
    const QList<QPair<QString, QString>> commands{
        {QStringLiteral("new project"), QStringLiteral("Проект не создан") + because},
        {QStringLiteral("open"), QStringLiteral("Проект не открыт") + because},
        {QStringLiteral("open as copy"), QStringLiteral("Проект не открыт") + because},
        {QStringLiteral("save as"), QStringLiteral("Проект не сохранен") + because},
        {QStringLiteral("closing"), QStringLiteral("Программа не закрыта") + because},
        {QStringLiteral("tree: switch off"), tree},
        {QStringLiteral("tree: change mode"), tree},
        {QStringLiteral("window: switch off"), QStringLiteral("Устройство %1 не отключено") + because},
        {QStringLiteral("run"), QStringLiteral("Устройство %1 не запущено") + because},
        {QStringLiteral("window: import"), QStringLiteral("Импорт в устройство %1 не выполнен") + because},
        // A script's calls on the device, from a run that begins while the export runs.
        {QStringLiteral("script: Devices.close"), QStringLiteral("caught: Error: Устройство %1 не отключено") + because},
        {QStringLiteral("script: run"), QStringLiteral("caught: Error: Устройство %1 не запущено") + because},
        {QStringLiteral("script: load_config_from_file"),
         QStringLiteral("caught: Error: Импорт в устройство %1 не выполнен") + because},
        {QStringLiteral("script: save_trace_as_text"),
         QStringLiteral("caught: Error: Трасса устройства %1 не сохранена") + because},
    };
    // Each of the 14 commands is tried against both kinds of export, 28 rows in all, named for
    // example "open, text" and "open, trace file".
    for (bool text : {true, false})
        for (const auto& command : commands)
            QTest::newRow(qPrintable(command.first + (text ? QStringLiteral(", text") : QStringLiteral(", trace file"))))
                << command.first << text << command.second;
}

void CommandDuringExportTest::command_in_the_first_moments_of_an_export()
{
    QFETCH(QString, command);
    QFETCH(bool, text);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString source = dir.filePath(QStringLiteral("stored.mttrc"));
    fixture::write_long_trace(source, kMessages);
    const QString other_trace = dir.filePath(QStringLiteral("other.mttrc"));
    // This is the trace the import would load. With 10 messages against 50000, an import that got
    // through would show in the exported file.
    fixture::write_long_trace(other_trace, 10);
    const QString target = dir.filePath(text ? QStringLiteral("export.txt") : QStringLiteral("export.mttrc"));
    // The project the command would take up: another one, or one another program holds.
    const QString chosen = dir.filePath(QStringLiteral("other.mkows"));
    QVERIFY(fixture::write_used_project(chosen));
    std::unique_ptr<fixture::OtherProgram> holder;
    if (command == QLatin1String("open as copy")) {
        // Another process takes the chosen project, and its answer is awaited before the program
        // starts, so the project is surely held when the command comes. The holder lives until the
        // end of the test.
        holder = std::make_unique<fixture::OtherProgram>(QStringLiteral(PROJECT_HOLDER), QStringList{chosen});
        QCOMPARE(holder->answer(), QStringLiteral("0"));
    }

    // The project commands and the trace's export and import use the same file dialogs, so the
    // answers below tell them apart by the project extension in the filters.
    const auto is_project_dialog = [](const QString& filters) { return filters.contains(QLatin1String("mkows")); };
    fixture::ScopedSaveFileDialog save_answer([&](QWidget*, const QString&, const QString&, const QString& filters,
                                                  QString* selected, QFileDialog::Options) {
        if (is_project_dialog(filters))
            return chosen;
        // The kind of export is given by the selected filter, so it has to be set along with the
        // returned name.
        if (selected)
            *selected = text ? kTextFilter : kTraceFilter;
        return target;
    });
    fixture::ScopedOpenFileDialog open_answer([&](QWidget*, const QString&, const QString&, const QString& filters,
                                                  QString*, QFileDialog::Options) {
        return is_project_dialog(filters) ? chosen : other_trace;
    });
    // A project held by another program would bring up a question. Answering it with a copy lets
    // the command go as far as it can, so that a missing refusal would have visible results. The
    // previous question is kept to be put back after the run.
    const BusyProjectQuestion previous_busy_question =
        set_busy_project_question([](const QString&, const QString&, const QString&, QWidget*) {
            return int(WSCloneDlg::chClone);
        });
    QStringList messages;
    QStringList questions;
    // Questions are answered with yes for the same reason: a command that asks before it refuses
    // would go on. The list must still be empty at the end.
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return true;
    });
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& shown) { messages << shown; });
    int dialogs = 0;
    // Any dialog run while the program works is counted and dismissed at once, so an unexpected
    // one fails the test instead of blocking it.
    const fixture::ScopedDialogRunner cancel([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });

    // Filled inside the run and checked after it. A failed QVERIFY in a lambda would leave only
    // that lambda, not the test.
    QString name;
    bool started = false;
    bool fired_during_export = false;
    bool open_after_command = false;
    bool open_after_export = false;
    bool main_window_shown = false;
    QString project_after;
    int width = 0;
    bool extended = false;
    const int status = fixture::run_in_process(program_arguments(project, dir.path()), [&] {
        auto* window = static_cast<MainWindow*>(mko::core::main_window());
        mko::core::DeviceInfo* record = ready_monitor_adapter();
        MTWindow* monitor = monitor_in_window(*window, record, source);
        // Returning here leaves started false, and the check after the run reports it.
        if (!monitor)
            return;
        started = true;
        name = to_qstring(record->name());
        // The text export depends on how the trace is shown, so the line length and the extended
        // information are read from the view before the export, to build the expected text with
        // the same settings.
        width = monitor->traceView()->lineLen();
        extended = monitor->traceView()->showExtendedInfo();
        // Collects what the program reports through Output while the export runs. It is set up
        // before the export so that a refusal given this way is caught as well as one shown in a
        // box.
        fixture::RecordedMessages sink;
        mko::core::Output::ScopedHandler recording(&sink);
        // Fired at the first turn of the event loop inside the export.
        QTimer::singleShot(0, [&, window, record] {
            // The progress box under the monitor's window is the proof that the export is under
            // way. Without this check a command fired too early or too late would tell nothing
            // about the export.
            fired_during_export = record->control() && record->control()->window()
                && record->control()->window()->findChild<QProgressDialog*>() != nullptr;
            // TAVRIN_EXPORT_PICTURES=<folder> keeps the screen and the box as the user sees
            // them at the export's first moment (xvfb-run).
            const QString pictures = qEnvironmentVariable("TAVRIN_EXPORT_PICTURES");
            // The pictures are the same whatever the command is, so one row for each kind of
            // export takes them.
            if (!pictures.isEmpty() && command == QLatin1String("new project") && fired_during_export) {
                const QString kind = text ? QStringLiteral("text") : QStringLiteral("trace-file");
                // Lets the box be painted before the screen is grabbed, while user input stays
                // out.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                QGuiApplication::primaryScreen()->grabWindow(0).save(
                    QDir(pictures).filePath(QStringLiteral("export-first-moment-%1-screen.png").arg(kind)));
                fixture::save_picture(*record->control()->window()->findChild<QProgressDialog*>(), pictures,
                                      QStringLiteral("export-first-moment-%1-box").arg(kind));
            }
            // Each command goes through the action or button the user would use, found by its
            // object name, so the enabling and the handlers of the real interface take part. The
            // script rows put the result of the call into messages, where the other rows have the
            // text of the box.
            if (command == QLatin1String("new project"))
                window->findChild<QAction*>(QStringLiteral("newAct_"))->trigger();
            else if (command == QLatin1String("open") || command == QLatin1String("open as copy"))
                window->findChild<QAction*>(QStringLiteral("openAct_"))->trigger();
            else if (command == QLatin1String("save as"))
                window->findChild<QAction*>(QStringLiteral("saveAsAct_"))->trigger();
            else if (command == QLatin1String("closing"))
                window->close();
            else if (command.startsWith(QLatin1String("tree: ")))
                tree_action(*window, record, command)->trigger();
            else if (command == QLatin1String("window: switch off"))
                record->control()->window()->findChild<QPushButton*>(QStringLiteral("switchOffBtn_"))->click();
            else if (command == QLatin1String("run"))
                record->control()->window()->findChild<QPushButton*>(QStringLiteral("startBtn_"))->click();
            else if (command == QLatin1String("window: import"))
                record->control()->window()->findChild<QPushButton*>(QStringLiteral("import_"))->click();
            else if (command.startsWith(QLatin1String("script: ")))
                messages << script_call(command.mid(8), dir.filePath(QStringLiteral("script.txt")));
            // Read while the export still runs. The same question is asked again after the export,
            // since a closing could also be put off until then.
            open_after_command = record->control() != nullptr;
        });
        // The window's own «Экспорт».
        monitor->findChild<QPushButton*>(QStringLiteral("export_"))->click();
        // The click above returns when the export has ended, with the timer's command handled
        // within it. Texts from the boxes and from Output now share one list, so the check for
        // exactly one message also catches a refusal told twice.
        messages << sink.texts;
        open_after_export = record->control() != nullptr;
        main_window_shown = window->isVisible();
        project_after = mko::core::MKOApplication::instance()->project_file();
    });
    // Put back before the checks, because a failed QCOMPARE returns from the test at once and
    // would leave the replaced question to the tests after it.
    set_busy_project_question(previous_busy_question);

    QCOMPARE(status, 0);
    QVERIFY(started);
    QVERIFY(fired_during_export);
    // No question and no dialog: the refusal has to come before the command asks the user for
    // anything.
    QCOMPARE(questions, QStringList());
    QCOMPARE(dialogs, 0);
    // Refused with the box, before anything was done.
    QCOMPARE(messages, QStringList({refusal.arg(name)}));
    QVERIFY(open_after_command);
    QVERIFY(open_after_export);
    QVERIFY(main_window_shown);
    QCOMPARE(project_after, project);
    // The export is whole on disk.
    if (text) {
        QCOMPARE(fixture::file_bytes(target),
                 expected_text(source, width, extended, dir.filePath(QStringLiteral("expected.txt"))));
    } else {
        const QByteArray written = fixture::file_bytes(target);
        // A header of 48 bytes and 88 bytes for each message, 4400048 in all. A shorter file would
        // mean an export cut off by the command.
        QCOMPARE(written.size(), 48 + 88 * kMessages);
        // The header is left out of the comparison; every message must be the source's, byte for
        // byte.
        QVERIFY(written.mid(48) == fixture::file_bytes(source).mid(48));
    }
}

// The first two rows are commands that must be refused, while the third stops the export itself
// and has its own checks at the end of the test.
void CommandDuringExportTest::tree_command_beside_a_script_saving_the_trace_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("tree: switch off") << "tree: switch off";
    QTest::newRow("tree: change mode") << "tree: change mode";
    // The user stops the script's export: the script is told, and no file is left.
    QTest::newRow("the box's «Прервать»") << "cancel";
}

// The script starts with the program but waits for the flag file. The test opens the monitor,
// starts a polling timer and then writes the flag, after which the script's export brings up the
// progress box and the timer gives the command.
void CommandDuringExportTest::tree_command_beside_a_script_saving_the_trace()
{
    QFETCH(QString, command);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString source = dir.filePath(QStringLiteral("stored.mttrc"));
    fixture::write_long_trace(source, kMessages);
    const QString target = dir.filePath(QStringLiteral("saved.txt"));
    const QString flag = dir.filePath(QStringLiteral("monitor.ready"));
    const QString script = dir.filePath(QStringLiteral("save.js"));
    QVERIFY(fixture::write_file(script, saving_script(flag, target).toUtf8()));
    const QString output = dir.filePath(QStringLiteral("output.txt"));

    QStringList messages;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& shown) { messages << shown; });
    int dialogs = 0;
    const fixture::ScopedDialogRunner cancel([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    bool started = false;
    bool fired = false;
    bool open_after_command = false;
    bool extended = false;
    QString name;
    QTimer during_export;
    // A zero timer would fire too early here, because the script begins its export at a moment the
    // test does not know. The timer looks for the progress box every millisecond instead.
    during_export.setInterval(1);
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path())
            << QStringLiteral("--output-to-file=") + output << QStringLiteral("--run-script") << script,
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            mko::core::DeviceInfo* record = ready_monitor_adapter();
            MTWindow* monitor = monitor_in_window(*window, record, source);
            if (!monitor)
                return;
            started = true;
            name = to_qstring(record->name());
            // Only the extended information is taken from the window. The length of the lines is
            // the script's own, 46.
            extended = monitor->traceView()->showExtendedInfo();
            // The script's export has begun once its progress box exists.
            QObject::connect(&during_export, &QTimer::timeout, [&, window, record] {
                // The control is asked anew at each tick, so a device closed in the meantime is
                // seen as none instead of being reached through an old pointer.
                QWidget* shown = record->control() ? record->control()->window() : nullptr;
                // The flag and the stopped timer below make the command fire once, even if
                // handling it turns the event loop again.
                if (fired || !shown || !shown->findChild<QProgressDialog*>())
                    return;
                fired = true;
                during_export.stop();
                fixture::RecordedMessages sink;
                mko::core::Output::ScopedHandler recording(&sink);
                // The progress box's push button is its cancel button, so the click is the user's
                // own way to stop the export.
                if (command == QLatin1String("cancel"))
                    shown->findChild<QProgressDialog*>()->findChild<QPushButton*>()->click();
                else
                    tree_action(*window, record, command)->trigger();
                messages << sink.texts;
                open_after_command = record->control() != nullptr;
            });
            during_export.start();
            // Written last: the trace is loaded and the timer runs, so the script cannot start its
            // export unnoticed.
            fixture::write_file(flag, "ready");
        });
    // On failure the program's output is shown, since it holds what the script logged.
    QVERIFY2(status == 0, fixture::file_bytes(output).constData());
    QVERIFY(started);
    QVERIFY(fired);
    QCOMPARE(dialogs, 0);
    QVERIFY(open_after_command);
    // A stopped export is no refusal, so no box is expected. The script must learn of it through
    // an error, must not log "saved", and the target must not exist.
    if (command == QLatin1String("cancel")) {
        QCOMPARE(messages, QStringList());
        QCOMPARE(output_lines(output, QStringLiteral("saved")), QStringList());
        // The first "error: " is written by the script's catch, and the "Error: " after it comes
        // from the thrown error turned into text.
        QCOMPARE(output_lines(output, QStringLiteral("error: ")),
                 QStringList({QStringLiteral("error: Error: Сохранение трассы прервано пользователем: файл %1 не записан")
                                  .arg(QDir::toNativeSeparators(target))}));
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    // The device is held by the script and its trace is being exported at the same time. Here the
    // tree names the script as the reason, not the export as in the first test.
    QCOMPARE(messages, QStringList({QStringLiteral("Закрытие невозможно.\nУстройство %1 используется выполняемым "
                                                   "сценарием.")
                                        .arg(name)}));
    QCOMPARE(output_lines(output, QStringLiteral("error: ")), QStringList());
    // The script's export went on to its end without an error, although the user's command came in
    // the middle of it.
    QCOMPARE(output_lines(output, QStringLiteral("saved")), QStringList({QStringLiteral("saved")}));
    // A script's text has lines of 46 characters; the window tells whether the extended
    // information is shown.
    QCOMPARE(fixture::file_bytes(target),
             expected_text(source, 46, extended, dir.filePath(QStringLiteral("expected.txt"))));
}

void CommandDuringExportTest::command_on_a_device_a_script_holds_data()
{
    // The command is a kind and, after a space, an object name: "button import_" is a button in
    // the device's window, "menu importAct_" an action of the main window. "tree start" stands for
    // the tree's own start action and names no object.
    QTest::addColumn<int>("mode");         // the device's: 2 terminal, 4 monitor, 0x20 tester
    QTest::addColumn<QString>("command");  // where the user gives it
    QTest::addColumn<QString>("refusal");  // %1: the device's name

    // As in the first test the name's place stays open, but the reason is now the script that uses
    // the device.
    const QString because = QStringLiteral("\nПричина: устройство %1 используется выполняемым сценарием");
    const QString not_run = QStringLiteral("Устройство %1 не запущено") + because;
    const QString not_off = QStringLiteral("Устройство %1 не отключено") + because;
    const QString not_imported = QStringLiteral("Импорт в устройство %1 не выполнен") + because;
    const QString not_exported = QStringLiteral("Трасса устройства %1 не сохранена") + because;
    QTest::newRow("monitor window: «Пуск»") << 4 << "button startBtn_" << not_run;
    QTest::newRow("monitor window: «Отключить устройство»") << 4 << "button switchOffBtn_" << not_off;
    QTest::newRow("monitor window: «Импорт»") << 4 << "button import_" << not_imported;
    QTest::newRow("monitor window: «Экспорт»") << 4 << "button export_" << not_exported;
    QTest::newRow("terminal window: «Пуск»") << 2 << "button startButton" << not_run;
    QTest::newRow("terminal window: «Отключить»") << 2 << "button switchOff_Button" << not_off;
    QTest::newRow("terminal window: import") << 2 << "button importTrace_" << not_imported;
    QTest::newRow("tester window: «Отключить»") << 0x20 << "button switchOffBtn_" << not_off;
    QTest::newRow("tree: «Пуск», monitor") << 4 << "tree start" << not_run;
    QTest::newRow("tree: «Пуск», terminal") << 2 << "tree start" << not_run;
    QTest::newRow("main window: Импорт") << 4 << "menu importAct_" << not_imported;
    QTest::newRow("main window: Экспорт") << 4 << "menu exportAct_" << not_exported;
}

// A device the user opened in its window and a running script then took
// (open_already_opened) is the script's: the user's commands on it, from its window, the
// tree or the main window's menu, are refused with a box naming it, and it stays open,
// not running, no dialog shown.
void CommandDuringExportTest::command_on_a_device_a_script_holds()
{
    QFETCH(int, mode);
    QFETCH(QString, command);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("stand.mkows"));
    QVERIFY(fixture::write_used_project(project));
    const QString flag = dir.filePath(QStringLiteral("device.ready"));
    const QString stored = dir.filePath(QStringLiteral("stored.mttrc"));
    fixture::write_long_trace(stored, 10);
    const QString script = dir.filePath(QStringLiteral("hold.js"));
    // Having taken the device, the script waits in an endless loop and keeps it held. It does not
    // end by itself, so the test has to ask the program to end once the command has been tried.
    QVERIFY(fixture::write_file(script, QStringLiteral("function ScriptMain(args) {\n"
                                                       "  while (Runtime.execute('test', ['-e', '%1']) != 0)\n"
                                                       "    Runtime.wait(20);\n"
                                                       "  var n = 0;\n"
                                                       "  while (n < Devices.ndevices() && Devices.get_info(n).state != 3)\n"
                                                       "    ++n;\n"
                                                       "  var held = Devices.open_already_opened(n);\n"
                                                       "  while (true)\n"
                                                       "    Runtime.wait(20);\n"
                                                       "}\n")
                                            .arg(flag)
                                            .toUtf8()));
    const QString output = dir.filePath(QStringLiteral("output.txt"));

    QStringList messages;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& shown) { messages << shown; });
    int dialogs = 0;
    const fixture::ScopedDialogRunner cancel([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    // One answer for both file dialogs: counted as a dialog and left without a file. The refusal
    // must come before a file is asked for, so the count has to stay 0.
    const auto file_dialog = [&](QWidget*, const QString&, const QString&, const QString&, QString*,
                                 QFileDialog::Options) {
        ++dialogs;
        return QString();
    };
    fixture::ScopedSaveFileDialog save_answer(file_dialog);
    fixture::ScopedOpenFileDialog open_answer(file_dialog);
    // A question counts as a dialog too and is answered with no.
    fixture::ScopedQuestion no([&](QWidget*, const QString&, const QString&) {
        ++dialogs;
        return false;
    });

    // Declared outside the run because both functions below use it: the first finds the device,
    // the second gives the command on it.
    mko::core::DeviceInfo* record = nullptr;
    QString name;
    bool offered = false;
    bool open_after = false;
    // Starts as true, so the final check fails if the command was never tried.
    bool running_after = true;
    const int status = fixture::run_in_process(
        program_arguments(project, dir.path())
            << QStringLiteral("--output-to-file=") + output << QStringLiteral("--run-script") << script,
        [&] {
            // Written to be asked more than once. The first call opens the device and writes the
            // flag, and the calls after it only ask whether the script has taken the device.
            if (!record) {
                auto* window = static_cast<MainWindow*>(mko::core::main_window());
                record = fixture::ready_adapter(uint16_t(mode));
                // A monitor shows a stored trace, so that it has one to export.
                if (mode == 4 && !monitor_in_window(*window, record, stored))
                    return true; // fails below
                if (mode != 4 && !fixture::open_in_window(*window, record, uint16_t(mode)))
                    return true; // fails below
                name = to_qstring(record->name());
                // The window is open and the name is known by now. From here on the script can
                // find the device in state 3.
                fixture::write_file(flag, "ready");
            }
            // The script takes the device some time after the flag appears. A command given before
            // that would meet a free device and be carried out.
            return mko::core::is_held(record);
        },
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            if (!record || !record->control() || !record->control()->window())
                return;
            fixture::RecordedMessages sink;
            mko::core::Output::ScopedHandler recording(&sink);
            // What follows the first space: "button startBtn_" gives "startBtn_".
            const QString what = command.section(QLatin1Char(' '), 1);
            if (command.startsWith(QLatin1String("button "))) {
                auto* button = record->control()->window()->findChild<QAbstractButton*>(what);
                // Clicking a disabled button does nothing, which would look like a missing
                // refusal. Whether the button is there and enabled is therefore kept apart, and
                // the check after the run names that case.
                offered = button && button->isEnabled();
                if (offered)
                    button->click();
            } else if (command == QLatin1String("tree start")) {
                window->setSelectedDev(record);
                // The start action follows the selected device, so the menus are updated after the
                // selection and before its state is read.
                window->deviceTree()->updateMenus();
                offered = window->deviceTree()->start_action()->isEnabled();
                window->deviceTree()->start_action()->trigger();
            } else {
                window->setSelectedDev(record);
                // The main window's import and export work on the selected device, so the
                // selection above decides which one the refusal names.
                auto* action = window->findChild<QAction*>(what);
                offered = action && action->isEnabled();
                if (offered)
                    action->trigger();
            }
            messages << sink.texts;
            open_after = record->control() != nullptr;
            // Read right after the command and before the program is asked to end, since the
            // ending closes what is being checked.
            running_after = record->is_running();
            // Ends the program with status 0, the one checked below; the script's endless loop
            // would otherwise keep it running.
            mko::core::ProgramEnd::instance().request(0);
        });
    QCOMPARE(status, 0);
    QVERIFY(record);
    QVERIFY2(offered, "the entry point is not offered to the user");
    // Exactly one text, from a box or from Output, and it must name the device.
    QCOMPARE(messages, QStringList({refusal.arg(name)}));
    QCOMPARE(dialogs, 0);
    QVERIFY(open_after);
    QVERIFY(!running_after);
}

TAVRIN_TEST_MAIN(CommandDuringExportTest)
#include "tst_command_during_export.moc"

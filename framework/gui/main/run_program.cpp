#include "framework/gui/main/run_program.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/file_error_text.h"
#include "framework/core/base/text.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_cash.h"
#include "framework/core/log_file.h"
#include "framework/core/device_mgr.h"
#include "framework/core/program_end.h"
#include "framework/core/project_save_report.h"
#include "framework/core/running_script.h"
#include "framework/core/settings_group.h"
#include "framework/core/temp_trace_files.h"
#include "framework/gui/gui_resources.h"
#include "framework/gui/main/adapter_library_guard.h"
#include "framework/gui/main/clear_devices.h"
#include "framework/gui/main/display_start.h"
#include "framework/gui/main/message_output_setup.h"
#include "framework/gui/main/options.h"
#include "framework/gui/main/output_file_check.h"
#include "framework/gui/main/project_file_choice.h"
#include "framework/gui/main/start_project.h"
#include "framework/gui/main/start_script.h"
#include "framework/gui/main/startup_registration.h"
#include "framework/gui/main_window.h"
#include "framework/gui/show_trace_window.h"
#include "framework/gui/stored_trace_viewers.h"
#include "framework/io/project/workspace.h"
#include "modules/tester/gui/results_viewer.h"
#include "platform/os/pipe_writes.h"
#include "platform/os/termination_signals.h"
#include "simul/device_simulator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QPointer>
#include <QSettings>
#include <QTemporaryFile>
#include <QThread>
#include <QTranslator>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace {

using mko::core::Output;

// 64 and 74 as <sysexits.h> has them: a refused command line, output that could not be
// written, and so a project that could not be written at the end.
enum ExitStatus { kStartupFailed = 1, kOptionsRefused = 64, kOutputFailed = 74, kProjectUnwritten = 74 };

const char kDisplayName[] = "TAVRIN";

QString translated(const char* text)
{
    return QCoreApplication::translate("main", text);
}

// Qt's own texts (standard buttons, file dialogs) in Russian, like the rest of the program.
// Once per application object; without the translation files they stay English, and the
// log says so.
void install_qt_translations()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_ru"), folder) || !QCoreApplication::installTranslator(translator)) {
        qWarning("main: no Russian translation of Qt's texts in %s", qUtf8Printable(folder));
        delete translator;
        return;
    }
    installed = translator;
}

void report_startup_error(const QString& text)
{
    Output::error(translated("Ошибка инициализации: %1").arg(text));
}

// A command line that cannot be run: in a box for the user at the screen; printed where
// nobody would close the box (a script run, a platform that draws on no screen), so
// that the run ends instead of waiting for ever.
void report_refused_options(const Options& options, const QString& text)
{
    if (options.script_run || !mko::core::critical_box_can_be_answered())
        std::fprintf(stderr, "%s", text.toLocal8Bit().constData());
    else
        mko::core::show_critical_box(nullptr, to_qstring(app_display_name()), text);
}

// The output file of "output-to-file" could not be opened: no sink exists to report it.
void report_output_failure(const Options& options, const char* cp1251_error)
{
    const QString error = to_qstring(cp1251_error);
    if (options.run_script || !mko::core::critical_box_can_be_answered()) {
        std::fprintf(stderr, "%s: %s\n", translated("Ошибка инициализации").toLocal8Bit().constData(),
                     error.toLocal8Bit().constData());
    } else {
        mko::core::show_critical_box(nullptr, to_qstring(app_display_name()) + translated(" - ошибка инициализации"),
                                     error);
    }
}

// Output that can no longer be written (a full disk, a reader of the pipe that left) ends
// the run as a termination signal does: whoever reads it must not believe that the
// results were written, and the devices still stop in order. Asked in the main thread,
// where the end is asked for; a line written in another thread asks it there.
void end_run_for_unwritten_output()
{
    mko::core::ProgramEnd& end = mko::core::ProgramEnd::instance();
    if (QThread::currentThread() == end.thread())
        end.request(kOutputFailed);
    else
        QMetaObject::invokeMethod(&end, [&end] { end.request(kOutputFailed); }, Qt::QueuedConnection);
}

// "workdir" becomes the current folder and the folder of every file dialog; "tempdir" the
// folder of temporary files. Applied once the project is open, so that a relative
// project name was taken in the working folder rather than inside it twice.
void apply_folder_options(const Options& options)
{
    if (options.workdir) {
        const QString folder = QFileInfo(QFile::decodeName(options.workdir)).absoluteFilePath();
        if (!QDir().mkpath(folder) || !QDir::setCurrent(folder))
            qWarning("main: cannot enter the working folder %s", qUtf8Printable(folder));
        SettingsGroup::set_workdir_override(folder);
    }
    if (options.tempdir)
        SettingsGroup::set_tempdir_override(QFile::decodeName(options.tempdir));
}

void start_simulation(const Options& options)
{
    if (options.sim != SimOption::off)
        simulate_devices(options.sim == SimOption::shortset);
}

// The project of this run: a new temporary file with "temporary-workspace", else the
// chosen project file. False, reported, when the temporary file cannot be created.
bool prepare_start_project(const Options& options, bool unanswered, mko::core::MKOApplication& application,
                           QTemporaryFile& temporary_project, StartProject& project)
{
    project.temporary = options.temporary_workspace;
    project.may_ask = options.run_script == nullptr && !unanswered;
    if (!options.temporary_workspace) {
        project.named_by_user = options.workspace != nullptr;
        project.file = choose_project_file(options, *application.settings());
        return true;
    }
    temporary_project.setAutoRemove(true);
    if (!temporary_project.open()) {
        // The file never got a name: name the folder it was to be made in.
        const QString folder = QDir::toNativeSeparators(QFileInfo(temporary_project.fileTemplate()).absolutePath());
        report_startup_error(translated("Не могу создать временный файл: %1")
                                 .arg(file_error_text(temporary_project.error(), folder)));
        return false;
    }
    qDebug("main: tmp_ws_file name: %s", QFile::encodeName(temporary_project.fileName()).constData());
    project.file = temporary_project.fileName();
    return true;
}

// Reopening the project's devices takes seconds: the main window is drawn first, instead
// of a black rectangle until they are all open.
void show_before_autostart(QWidget& window)
{
    constexpr int kLongestWaitMs = 2000;
    QElapsedTimer waited;
    waited.start();
    while (window.windowHandle() && !window.windowHandle()->isExposed() && waited.elapsed() < kLongestWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Once the program is told to end (a termination signal), nobody is there to close a box:
// what is still reported on the way out is printed instead.
class PrintedOnceEnding : public QObject {
public:
    PrintedOnceEnding()
    {
        connect(&mko::core::ProgramEnd::instance(), &mko::core::ProgramEnd::endRequested, this,
                &PrintedOnceEnding::print);
    }
    void print()
    {
        if (!printed_ && Output::shows_boxes())
            printed_.emplace(Output::console());
    }

private:
    std::optional<Output::ScopedHandler> printed_;
};

// A temporary project leaves no trace file of its devices behind, nor a note of one in
// the settings: no later run opens the project that would show them again.
class TemporaryProjectTraces {
public:
    explicit TemporaryProjectTraces(const QTemporaryFile* project) : project_(project) {}
    ~TemporaryProjectTraces()
    {
        if (project_ && !project_->fileName().isEmpty())
            mko::core::remove_trace_files_written_for(project_->fileName());
    }
    TemporaryProjectTraces(const TemporaryProjectTraces&) = delete;
    TemporaryProjectTraces& operator=(const TemporaryProjectTraces&) = delete;

private:
    const QTemporaryFile* project_;
};

// The end's store of the project, as Выход makes it. A failure is told on standard error
// each time, also after an earlier failure told once while the program ran: whoever ended
// the run must know that the project does not hold its devices as they stood. False then.
bool keep_project_at_end(mko::core::MKOApplication& application, mko::core::IMessageHandler& standard_error)
{
    if (application.device_mgr()->keep_for_next_start(mko::core::DeviceMgr::UnwrittenTold::by_caller))
        return true;
    mko::io::Workspace& workspace = *application.workspace();
    workspace.take_unreported_save_error(); // told here
    standard_error.message(mko::core::project_save_error_text(workspace));
    return false;
}

// A start-up that gives up: a termination signal that came meanwhile (while a box or the
// busy-project question waited) gives its own status.
int startup_failed()
{
    const mko::core::ProgramEnd& end = mko::core::ProgramEnd::instance();
    return end.requested() ? end.status() : kStartupFailed;
}

// From the application object to the end of the event loop; the objects built here are
// destroyed in reverse order when it returns. `unanswered`: nobody would answer a box or a
// question of the start-up.
int run_with_output(const Options& options, bool unanswered, mko::core::IMessageHandler& standard_error)
{
    mko::core::ProgramEnd& end = mko::core::ProgramEnd::instance();
    end.reset();
    // Before anything is made in the temporary folder (the scratch settings file, the
    // temporary project): a termination signal from here on, also while a start-up box
    // waits, ends the program by the teardown that removes them.
    const TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &end, &mko::core::ProgramEnd::request);
    PrintedOnceEnding printed_once_ending;
    // Until the script starts, its caller is there no more than while it runs.
    std::optional<mko::core::ScriptAhead> script_ahead;
    if (options.run_script)
        script_ahead.emplace();

    mko::core::MKOApplication application;
    // Created in every run; used only for a temporary project, and removed with its file.
    QTemporaryFile temporary_project(QDir::temp().filePath(QStringLiteral("tavrin-XXXXXX.mkows")));
    // Goes after the main window and the device windows, which hold the trace files they
    // show, and before the temporary project's file.
    const TemporaryProjectTraces temporary_traces(options.temporary_workspace ? &temporary_project : nullptr);
    StartProject project;
    if (!prepare_start_project(options, unanswered, application, temporary_project, project))
        return startup_failed();

    const AdapterLibraryGuard library(options.sim == SimOption::only || options.sim == SimOption::shortset);
    if (options.cleardevices)
        ClearDevices();
    if (!open_start_project(*application.workspace(), project))
        return startup_failed();
    apply_folder_options(options);
    start_simulation(options);
    if (!application.init()) {
        QString text = translated("Отказ инициализации менеджера устройств");
        if (!application.failure_reason().isEmpty())
            text += translated("\nПричина: %1").arg(application.failure_reason());
        report_startup_error(text);
        return startup_failed();
    }

    [[maybe_unused]] const TimerResolutionGuard timer_resolution;
    MainWindow window;
    window.show();
    show_before_autostart(window);
    window.autostart(options.run_script ? DeviceTree::RestartQuestion::never : DeviceTree::RestartQuestion::ask);
    if (options.run_script && !start_script(options.run_script, options.script_args))
        return startup_failed();
    script_ahead.reset();
    // A signal taken while the window was drawn ended no loop yet: none is entered then.
    const bool ended_before_loop = end.requested();
    const int status = ended_before_loop ? end.status() : QApplication::exec();
    // Every end leaves the project as Файл → Выход leaves it, kept before any device is
    // switched off. A main window no longer shown was closed by the user (Файл → Выход,
    // Ctrl+Q, its close button), whose close kept it before it switched them off.
    const bool closed_by_user = !window.isVisible();
    // Not the user but a script's result or error, a termination signal or output that can
    // no longer be written ended the program: a box would wait for a click nobody gives.
    // What is reported from here on (a failed write, a loss in a stopping device's trace) is
    // printed instead.
    if (!closed_by_user)
        printed_once_ending.print();
    // Those ends keep it here, with the devices as they stand: open again at the next start
    // what is open, offered to run again what runs, every other device closed. An end before
    // the loop ran (during the autostart) leaves the project's own record: the devices were
    // still being brought back as it asked.
    bool project_kept = true;
    if (closed_by_user)
        project_kept = window.projectKeptAtClose();
    else if (!ended_before_loop)
        project_kept = keep_project_at_end(application, standard_error);
    // The orderly end: running devices stop (their traces written to the end) and every
    // open device closes while the main window and the device windows are whole.
    application.device_mgr()->close_devices();
    const int ended_with = end.requested() ? end.status() : status;
    // A caller that reads only the status must not take a run whose project could not be
    // written for one that ended well. A status that tells a failure already stands.
    return ended_with == 0 && !project_kept ? kProjectUnwritten : ended_with;
}

} // namespace

int run_application(int argc, char** argv)
{
    set_app_display_name(kDisplayName);
    // Before the first box or window.
    install_qt_translations();

    Options& options = Options::instance();
    options = Options(); // every run starts from the defaults, also a second run in one process
    const std::string refused = options.parse(argc, argv);
    if (!refused.empty()) {
        const QString text = to_qstring(refused);
        qDebug("Parse options error: %s", text.toLocal8Bit().constData());
        report_refused_options(options, text);
        return kOptionsRefused;
    }

    // Before the output file is emptied: it must be neither the project nor the script.
    QString clash;
    {
        QSettings settings(QStringLiteral("VANTERIX"), QStringLiteral("TAVRIN"));
        clash = output_file_refusal(options, settings);
    }
    if (!clash.isEmpty()) {
        qDebug("Parse options error: %s", clash.toLocal8Bit().constData());
        report_refused_options(options, clash);
        return kOptionsRefused;
    }

    // Every adapter's register cache decides from this choice when it is set up.
    set_cash_option(options.cash);

    init_gui_resources();
    // Stored trace files open in the trace subsystem's viewer.
    set_stored_trace_viewer_factory(make_show_trace_window);
    ShowTraceWindow::set_results_shower(tst::showResultsInTree);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/dev/ready.png")));

    try {
        create_message_output(options);
    } catch (const std::exception& error) {
        report_output_failure(options, error.what());
        return kStartupFailed;
    }
    // Errors are printed, not shown in boxes, until the program ends: a script's where its
    // output goes; those of a run without a screen, where nobody would close a box (and
    // nobody stands in for one), on standard error, so that a failed start ends.
    const bool unanswered = Output::shows_boxes() && !mko::core::critical_box_can_be_answered();
    mko::core::ConsoleMsgHandler standard_error;
    standard_error.set_stream(stderr);
    Output::console()->set_write_failure_action(end_run_for_unwritten_output);
    standard_error.set_write_failure_action(end_run_for_unwritten_output);
    std::optional<Output::ScopedHandler> printed_output;
    if (options.run_script)
        printed_output.emplace(Output::console());
    else if (unanswered)
        printed_output.emplace(&standard_error);

    try {
        return run_with_output(options, unanswered, standard_error);
    } catch (const std::exception& error) {
        // Nothing may leave the program's entry; what was built is already torn down.
        report_startup_error(to_qstring(error.what()));
        return kStartupFailed;
    }
}

int run_program(int& argc, char** argv)
{
    // Texts of the program are Windows-1251 through its own codec (to_qstring and
    // friends); no process-wide codec for C strings is set.
    run_startup_registrations();
    // Before the first line is written anywhere.
    mko::os::make_writes_to_a_deserted_pipe_fail();
    qLogger::instance();
    // Said here, before the toolkit would abort without a word on the cause, and before any
    // project is touched.
    if (const QString missing = missing_display_text(argc, argv); !missing.isEmpty()) {
        tell_failed_display_start(missing);
        return kStartupFailed;
    }
    auto display_watch = std::make_unique<DisplayStartWatch>(argc > 0 ? argv[0] : nullptr);
    QApplication application(argc, argv);
    display_watch.reset();
    return run_application(argc, argv);
}

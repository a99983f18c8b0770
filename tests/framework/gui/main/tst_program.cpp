// The tavrin executable run as a second process, in script mode: what it prints, what
// it leaves behind and how it ends.

#include "framework/core/base/app_paths.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include <unistd.h>

using fixture::file_bytes;
using fixture::write_file;

namespace {

const char kScriptSucceeding[] = "function ScriptMain(args) { return ScriptReturnValue.ExitSuccess; }\n";

// The ordinary user a test run as root becomes.
constexpr uid_t kNobody = 65534;

// A project the program wrote itself, with the simulated adapters' devices, cut after two
// thirds of its bytes, as a copy that broke off would be.
bool make_cut_short_project(const QString& file)
{
    const QString script = file + QStringLiteral(".js");
    if (!write_file(script, kScriptSucceeding))
        return false;
    const fixture::ProgramResult run = fixture::run_program_process(
        {QStringLiteral("--sim=on"), QStringLiteral("-c"), file, QStringLiteral("--run-script=") + script},
        QFileInfo(file).absolutePath(), file + QStringLiteral(".log"));
    const QByteArray whole = file_bytes(file);
    // Long enough to hold its devices, which the cut leaves halfway.
    if (run.status != 0 || !whole.contains("<devices>") || whole.size() < 2000)
        return false;
    return write_file(file, whole.left(whole.size() * 2 / 3));
}

// The number of the last line of `bytes`, as an editor counts them.
int last_line(const QByteArray& bytes)
{
    return bytes.count('\n') + 1;
}

// A project file at `file` that cannot be opened for the reason `kind` names.
bool make_unopenable_project(const QString& kind, const QString& file)
{
    const QByteArray valid_project = "<TAVRIN_WORKSPACE/>\n";
    if (kind == QLatin1String("missing folder"))
        return true;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(file);
    if (kind == QLatin1String("unreadable"))
        return write_file(file, valid_project) && QFile::setPermissions(file, QFile::WriteOwner);
    if (kind == QLatin1String("read-only")) {
        return write_file(file, valid_project)
            && QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    if (kind == QLatin1String("random")) {
        QByteArray bytes;
        quint32 x = 2463534242u; // a fixed sequence: every run refuses the same bytes
        for (int i = 0; i < 300; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes.append(char(x));
        }
        return write_file(file, bytes);
    }
    if (kind == QLatin1String("empty"))
        return write_file(file, QByteArray());
    if (kind == QLatin1String("cut short"))
        return make_cut_short_project(file);
    return write_file(file, "<TAVRIN_WORKSPACE><devices>"); // damaged
}

// Files below `folder` whose names match one of the patterns.
QStringList files_matching(const QString& folder, const QStringList& patterns)
{
    QStringList found;
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void script_decides_exit_status_after_clearing_data();
    void script_decides_exit_status_after_clearing();
    void project_that_cannot_be_opened_ends_the_start_data();
    void project_that_cannot_be_opened_ends_the_start();
    void relative_project_is_created_in_the_data_folder();
    void unopenable_output_file_is_printed_in_script_mode();
    void unreadable_script_ends_the_start();
    void terminated_program_still_removes_its_files();
    void refused_command_line_reaches_the_log();
    void refused_command_line_is_printed_where_no_box_is_answered_data();
    void refused_command_line_is_printed_where_no_box_is_answered();
    void termination_while_a_startup_box_waits_leaves_no_temporary_file_data();
    void startup_error_off_screen_is_printed_and_ends_the_program_data();
    void startup_error_off_screen_is_printed_and_ends_the_program();
    void program_without_a_display_says_why_it_ends_data();
    void program_without_a_display_says_why_it_ends();
    void termination_while_a_startup_box_waits_leaves_no_temporary_file();
    void project_left_with_open_devices_runs_a_script_unasked_data();
    void project_left_with_open_devices_runs_a_script_unasked();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString script_;
    QString output_;
    QString log_;
};

void ProgramTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    script_ = dir_->filePath(QStringLiteral("script.js"));
    output_ = dir_->filePath(QStringLiteral("out.txt"));
    log_ = dir_->filePath(QStringLiteral("log.txt"));
    QVERIFY(write_file(script_, kScriptSucceeding));
}

void ProgramTest::script_decides_exit_status_after_clearing_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("status");
    QTest::newRow("success") << QByteArray("ExitSuccess") << 0;
    QTest::newRow("failure") << QByteArray("ExitFailure") << 1;
}

void ProgramTest::script_decides_exit_status_after_clearing()
{
    QFETCH(QByteArray, result);
    QFETCH(int, status);
    QVERIFY(write_file(script_, "function ScriptMain(args) { return ScriptReturnValue." + result + "; }\n"));
    // A temporary folder of this run only, to see what the run leaves in it.
    const QString temp_folder = dir_->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp_folder));
    qputenv("TMPDIR", QFile::encodeName(temp_folder));

    const fixture::ProgramResult run = fixture::run_program_process(
        {QStringLiteral("--temporary-workspace"), QStringLiteral("--sim=shortset"), QStringLiteral("--cleardevices"),
         QStringLiteral("--output-to-file=out.txt"), QStringLiteral("--run-script=") + script_},
        dir_->path(), log_);
    qputenv("TMPDIR", QFile::encodeName(fixture::sandbox_root() + QStringLiteral("/tmp")));

    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    // Clearing runs before simulation starts: the simulated adapters are not there yet.
    QCOMPARE(file_bytes(output_), QByteArray("ClearDevices starts---\nFound devices: 0\nClearDevices ends---\n"));
    const QByteArray log = file_bytes(log_);
    QVERIFY(log.contains("Debug: ClearDevices starts---\nDebug: Found devices: 0\nDebug: ClearDevices ends---\n"));
    QVERIFY(log.contains("Debug: main: tmp_ws_file name: " + QFile::encodeName(temp_folder)));
    // Neither the temporary project nor the scratch settings file stays behind.
    QCOMPARE(files_matching(temp_folder, {QStringLiteral("*.mkows*"), QStringLiteral(".tavrin.settings.*")}),
             QStringList());
}

void ProgramTest::project_that_cannot_be_opened_ends_the_start_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("named"); // given with "-c"
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<bool>("to_file"); // the console lines go to the file of "output-to-file"

    const QString not_a_project = QStringLiteral("не является файлом проекта");
    // "<TAVRIN_WORKSPACE><devices>": it begins as a project and breaks off.
    const QString damaged = QStringLiteral("файл проекта поврежден: обрывается в строке 1");
    const QString remove_it = QStringLiteral("Для продолжения работы удалите или переместите этот файл");
    QTest::newRow("in a missing folder") << "missing folder" << true << qt_error_string(ENOENT) << QString() << true;
    QTest::newRow("a folder") << "folder" << true << qt_error_string(EISDIR) << QString() << true;
    QTest::newRow("without read permission") << "unreadable" << true << qt_error_string(EACCES) << QString() << true;
    QTest::newRow("read-only") << "read-only" << true << "файл доступен только для чтения" << QString() << true;
    QTest::newRow("random bytes") << "random" << true << not_a_project << QString() << true;
    QTest::newRow("empty") << "empty" << true << not_a_project << QString() << true;
    QTest::newRow("damaged") << "damaged" << true << damaged << QString() << true;
    QTest::newRow("held by another program") << "busy" << true << "проект открыт другой программой" << QString() << true;
    QTest::newRow("default, damaged") << "damaged" << false << damaged << remove_it << true;
    QTest::newRow("damaged, no output file") << "damaged" << true << damaged << QString() << false;
    // Told as damaged, with the file's last line (%1), not as a file that is no project.
    QTest::newRow("cut short") << "cut short" << true << "файл проекта поврежден: обрывается в строке %1" << QString()
                               << true;
}

// In a script run the report is printed where the script's errors go: the run's output
// file, else standard output; the program ends at once, as no dialog may wait for an answer.
void ProgramTest::project_that_cannot_be_opened_ends_the_start()
{
    QFETCH(QString, kind);
    QFETCH(bool, named);
    QFETCH(QString, reason);
    QFETCH(QString, tail);
    QFETCH(bool, to_file);

    // Root reads every file: the file without read permission is tried as another user,
    // in a folder that user may enter and write.
    const bool as_other_user = kind == QLatin1String("unreadable") && geteuid() == 0;
    QTemporaryDir reachable(QStringLiteral("/tmp/tavrin-user-XXXXXX"));
    QString folder = dir_->path();
    QProcessEnvironment environment;
    if (as_other_user) {
        QVERIFY(reachable.isValid());
        folder = reachable.path();
        QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        for (const char* variable : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(variable), folder);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
    }
    const QString output = QDir(folder).filePath(QStringLiteral("out.txt"));

    QString project = named ? QDir(folder).filePath(kind + QStringLiteral(".mkows"))
                            : QDir(app_data_folder()).filePath(QStringLiteral("default.mkows"));
    if (kind == QLatin1String("missing folder"))
        project = QDir(folder).filePath(QStringLiteral("no-such-folder/project.mkows"));
    std::unique_ptr<fixture::ProgramHoldingProject> other_program;
    if (kind == QLatin1String("busy")) {
        other_program = std::make_unique<fixture::ProgramHoldingProject>(project);
        QVERIFY(other_program->holds());
    } else {
        QVERIFY(make_unopenable_project(kind, project));
    }
    const QByteArray before = file_bytes(project);
    if (kind == QLatin1String("cut short"))
        reason = reason.arg(last_line(before));

    QStringList arguments{QStringLiteral("--run-script=") + script_};
    if (to_file)
        arguments << QStringLiteral("--output-to-file=") + output;
    if (named)
        arguments << QStringLiteral("-c") << project;
    const fixture::ProgramResult run =
        fixture::ProgramProcess(arguments, QDir(folder).filePath(QStringLiteral("log.txt")), folder, environment,
                                as_other_user ? kNobody : 0)
            .wait_for_end();
    const QByteArray after = file_bytes(project);
    if (!named)
        QFile::remove(project);
    if (run.status == fixture::kNoUser)
        QSKIP("root may not become an ordinary user here");

    QVERIFY(run.finished); // no dialog waited for an answer
    QCOMPARE(run.status, 1);
    const QString report = QStringLiteral("Ошибка инициализации: Не удается открыть проект %1.\nПричина: %2\n%3\n")
                               .arg(project, reason, tail);
    if (to_file) {
        QCOMPARE(QString::fromUtf8(file_bytes(output)), report);
        QCOMPARE(run.standard_output, QByteArray());
    } else {
        QCOMPARE(QString::fromLocal8Bit(run.standard_output), report);
    }
    QCOMPARE(after, before); // a refused project is never written
}

void ProgramTest::relative_project_is_created_in_the_data_folder()
{
    const fixture::ProgramResult run = fixture::run_program_process(
        {QStringLiteral("-c"), QStringLiteral("x.mkows"), QStringLiteral("--run-script=") + script_}, dir_->path(),
        log_);
    const QString in_data_folder = QDir(app_data_folder()).filePath(QStringLiteral("x.mkows"));
    const bool created = QFile::exists(in_data_folder);
    QFile::remove(in_data_folder);

    QCOMPARE(run.status, 0);
    QVERIFY(created);
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("x.mkows"))));
}

void ProgramTest::unopenable_output_file_is_printed_in_script_mode()
{
    const QString file = QStringLiteral("/no/such/folder/out.txt");
    const fixture::ProgramResult run = fixture::run_program_process(
        {QStringLiteral("--output-to-file=") + file, QStringLiteral("--run-script=") + script_}, dir_->path(), log_);
    QVERIFY(run.finished);
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromLocal8Bit(run.standard_error),
             QStringLiteral("Ошибка инициализации: Не могу открыть %1: No such file or directory\n").arg(file));
}

void ProgramTest::unreadable_script_ends_the_start()
{
    const QString missing = dir_->filePath(QStringLiteral("missing.js"));
    const fixture::ProgramResult run = fixture::run_program_process(
        {QStringLiteral("--temporary-workspace"), QStringLiteral("--run-script=") + missing}, dir_->path(), log_);
    QVERIFY(run.finished);
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromLocal8Bit(run.standard_error),
             QStringLiteral("Error: Can not open for reading: %1\n").arg(missing));
}

void ProgramTest::terminated_program_still_removes_its_files()
{
    QVERIFY(write_file(script_, "function ScriptMain(args) { Runtime.log('running'); return ScriptReturnValue.ContinueExecution; }\n"));
    const QString temp_folder = dir_->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp_folder));
    QProcessEnvironment temp_environment;
    temp_environment.insert(QStringLiteral("TMPDIR"), temp_folder);
    fixture::ProgramProcess program({QStringLiteral("--temporary-workspace"), QStringLiteral("--sim=shortset"),
                                     QStringLiteral("--run-script=") + script_},
                                    log_, QString(), temp_environment);
    QCOMPARE(program.next_line(), QByteArray("running\n"));
    QCOMPARE(files_matching(temp_folder, {QStringLiteral("*.mkows")}).size(), 1);

    const fixture::ProgramResult ended = program.terminate();
    QVERIFY(ended.finished);
    QCOMPARE(ended.status, 128 + SIGTERM); // a normal exit with this code
    QCOMPARE(files_matching(temp_folder, {QStringLiteral("*.mkows*"), QStringLiteral(".tavrin.settings.*")}),
             QStringList());
}

// The box of a refused command line is checked in-process; here the log of the real
// program, which is written before the refusal is shown.
void ProgramTest::refused_command_line_reaches_the_log()
{
    fixture::ProgramProcess program({QStringLiteral("--bogus")}, log_);
    QTRY_VERIFY_WITH_TIMEOUT(file_bytes(log_).contains("Debug: Parse options error: "), 20000);
    program.kill();
    QVERIFY(QString::fromLocal8Bit(file_bytes(log_)).contains(QStringLiteral("Опции: (bogus) не приняты.\n")));
}

void ProgramTest::refused_command_line_is_printed_where_no_box_is_answered_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal");

    const QString script = QStringLiteral("ok.js");
    const QStringList start{QStringLiteral("--sim=on"), QStringLiteral("--temporary-workspace")};
    const QStringList running = start + QStringList{QStringLiteral("--run-script"), script};
    QTest::newRow("unknown option") << running + QStringList{"--frobnicate"} << "Опции: (frobnicate) не приняты.\n";
    QTest::newRow("help") << running + QStringList{"--help"} << "Опции: (help) не приняты.\n";
    QTest::newRow("stray word") << running + QStringList{"stray"} << "Лишние аргументы: (stray).\n";
    QTest::newRow("bad simulation mode")
        << QStringList{"--sim=maybe", "--temporary-workspace", "--run-script", script}
        << "Опция `sim' может принимать аргументы on|off|only|shortset";
    QTest::newRow("script without its file")
        << start + QStringList{"--run-script"} << "Опция `run-script' требует аргумент.\n";
    // Off screen nobody sees a box, script or not.
    QTest::newRow("off screen, no script") << QStringList{"--frobnicate"} << "Опции: (frobnicate) не приняты.\n";
}

void ProgramTest::refused_command_line_is_printed_where_no_box_is_answered()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);

    const fixture::ProgramResult run = fixture::run_program_process(arguments, dir_->path(), log_);

    QVERIFY(run.finished); // no box waits for a click
    QCOMPARE(run.status, 64);
    const QString text = refusal
        + QStringLiteral("\nВызов: tavrin [опции Qt] [ОПЦИИ]\nОПЦИИ\n  -c <config>\n"
                         "  [-]-sim=[on|off|only|shortset]   вкл/выкл симулятора\n"
                         "  [-]-wd\t     запись помощи\n");
    QCOMPARE(QString::fromLocal8Bit(run.standard_error), text);
    QVERIFY(QString::fromLocal8Bit(file_bytes(log_)).contains(QStringLiteral("Debug: Parse options error: ") + text));
}

void ProgramTest::termination_while_a_startup_box_waits_leaves_no_temporary_file_data()
{
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<QByteArray>("shown"); // the log's line as the box comes up
    QTest::newRow("error box") << "missing" << QByteArray("msg Ошибка инициализации: Не удается открыть проект");
    QTest::newRow("busy-project question") << "busy" << QByteArray("is held by another program, asking");
}

// Without a script, on a screen, the start-up's failure is a box. A termination signal
// while it waits ends the program by its teardown: whatever it made in the temporary
// folder goes.
void ProgramTest::termination_while_a_startup_box_waits_leaves_no_temporary_file()
{
    QFETCH(QString, case_name);
    QFETCH(QByteArray, shown);
    const fixture::VirtualScreen screen;
    QVERIFY2(!screen.display().isEmpty(), "no virtual screen (Xvfb)");

    const QString project = case_name == QLatin1String("missing")
        ? dir_->filePath(QStringLiteral("no-such-folder/project.mkows"))
        : dir_->filePath(QStringLiteral("busy.mkows"));
    std::unique_ptr<fixture::ProgramHoldingProject> other_program;
    if (case_name == QLatin1String("busy")) {
        other_program = std::make_unique<fixture::ProgramHoldingProject>(project);
        QVERIFY(other_program->holds());
    }
    const QString temp_folder = dir_->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp_folder));
    QProcessEnvironment on_screen = screen.environment();
    on_screen.insert(QStringLiteral("TMPDIR"), temp_folder);
    fixture::ProgramProcess program({QStringLiteral("-c"), project}, log_, QString(), on_screen);
    QTRY_VERIFY_WITH_TIMEOUT(file_bytes(log_).contains(shown), 30000);
    QCOMPARE(files_matching(temp_folder, {QStringLiteral(".tavrin.settings.*")}).size(), 1);

    const fixture::ProgramResult ended = program.terminate();
    QVERIFY(ended.finished);
    QCOMPARE(ended.status, 128 + SIGTERM);
    QCOMPARE(QDir(temp_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

void ProgramTest::startup_error_off_screen_is_printed_and_ends_the_program_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("report"); // %1: the file or folder concerned

    const QString cannot_open = QStringLiteral("Ошибка инициализации: Не удается открыть проект %1.\nПричина: ");
    QTest::newRow("damaged project")
        << "damaged" << cannot_open + QStringLiteral("файл проекта поврежден: обрывается в строке 1\n\n");
    QTest::newRow("read-only project")
        << "read-only" << cannot_open + QStringLiteral("файл доступен только для чтения\n\n");
    QTest::newRow("project in a missing folder") << "missing folder" << cannot_open + qt_error_string(ENOENT) + "\n\n";
    // Nobody would answer the question that offers a copy either.
    QTest::newRow("project held by another program")
        << "busy" << cannot_open + QStringLiteral("проект открыт другой программой\n\n");
    QTest::newRow("remembered project, damaged")
        << "remembered" << cannot_open + QStringLiteral("файл проекта поврежден: обрывается в строке 1\nДля "
                                                        "продолжения работы удалите или переместите этот файл\n");
    QTest::newRow("output file")
        << "output file" << QStringLiteral("Ошибка инициализации: Не могу открыть %1: ") + qt_error_string(ENOENT) + "\n";
    QTest::newRow("temporary project")
        << "temporary" << QStringLiteral("Ошибка инициализации: Не могу создать временный файл: Не могу открыть файл %1\n");
}

// Started without a script where no screen shows a box (the way to start without a
// display), a failed start-up is printed on standard error and ends the program with its
// status, instead of a box that nobody can close.
void ProgramTest::startup_error_off_screen_is_printed_and_ends_the_program()
{
    QFETCH(QString, kind);
    QFETCH(QString, report);

    QString concerned = dir_->filePath(kind + QStringLiteral(".mkows"));
    QStringList arguments{QStringLiteral("-c"), concerned};
    QProcessEnvironment environment;
    std::unique_ptr<fixture::ProgramHoldingProject> other_program;
    if (kind == QLatin1String("busy")) {
        QVERIFY(write_file(concerned, "<TAVRIN_WORKSPACE/>\n"));
        other_program = std::make_unique<fixture::ProgramHoldingProject>(concerned);
        QVERIFY(other_program->holds());
    } else if (kind == QLatin1String("damaged") || kind == QLatin1String("read-only")) {
        QVERIFY(make_unopenable_project(kind, concerned));
    } else if (kind == QLatin1String("missing folder")) {
        concerned = dir_->filePath(QStringLiteral("no-such-folder/project.mkows"));
        arguments = QStringList{QStringLiteral("-c"), concerned};
    } else if (kind == QLatin1String("remembered")) {
        // The default project of the data folder, as a remembered one that blocks every start.
        concerned = QDir(app_data_folder()).filePath(QStringLiteral("default.mkows"));
        QVERIFY(make_unopenable_project(QStringLiteral("damaged"), concerned));
        arguments.clear();
    } else if (kind == QLatin1String("output file")) {
        concerned = QStringLiteral("/no/such/folder/out.txt");
        arguments = QStringList{QStringLiteral("--temporary-workspace"), QStringLiteral("--output-to-file=") + concerned};
    } else if (kind == QLatin1String("temporary")) {
        // A file where the temporary folder should be: nothing can be made inside it.
        concerned = dir_->filePath(QStringLiteral("not-a-folder"));
        QVERIFY(write_file(concerned, QByteArray()));
        environment.insert(QStringLiteral("TMPDIR"), concerned);
        arguments = QStringList{QStringLiteral("--temporary-workspace")};
    }
    const QByteArray before = file_bytes(concerned);

    fixture::ProgramProcess program(arguments, log_, dir_->path(), environment);
    const fixture::ProgramResult run = program.wait_for_end(20000);
    const QByteArray after = file_bytes(concerned);
    if (kind == QLatin1String("remembered"))
        QFile::remove(concerned);

    QVERIFY(run.finished); // no box waited for a click
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromLocal8Bit(run.standard_error), report.arg(concerned));
    QCOMPARE(run.standard_output, QByteArray());
    QCOMPARE(after, before); // nothing was written into the file that failed
}

void ProgramTest::program_without_a_display_says_why_it_ends_data()
{
    QTest::addColumn<QString>("display");   // "none", or the display the run is given
    QTest::addColumn<QString>("platform");  // QT_QPA_PLATFORM; empty: not set
    QTest::addColumn<QString>("start");     // "project", "script" (on the project) or "temporary"
    QTest::addColumn<QByteArray>("reason"); // what the run says is wrong

    // As over a plain ssh login.
    QTest::newRow("no display, a project") << "none" << QString() << "project" << QByteArray("не заданы DISPLAY");
    QTest::newRow("no display, a script run") << "none" << QString() << "script" << QByteArray("не заданы DISPLAY");
    QTest::newRow("no display, a temporary project")
        << "none" << QString() << "temporary" << QByteArray("не заданы DISPLAY");
    // Named, but nobody serves it (a session that ended, a forwarding that is off).
    QTest::newRow("display nobody serves, a project")
        << ":4095" << QString() << "project" << QByteArray("could not connect to display :4095");
    QTest::newRow("platform that cannot be loaded, a script run")
        << "none" << "nosuchplatform" << "script" << QByteArray("nosuchplatform");
}

// A start that finds no display to draw on ends with status 1 and says why and what to do
// (the two ways to run without one), before any project is touched; never the toolkit's abort
// with its advice to reinstall.
void ProgramTest::program_without_a_display_says_why_it_ends()
{
    QFETCH(QString, display);
    QFETCH(QString, platform);
    QFETCH(QString, start);
    QFETCH(QByteArray, reason);

    const QString project = dir_->filePath(QStringLiteral("kept.mkows"));
    const QByteArray kept = "<TAVRIN_WORKSPACE/>\n";
    QVERIFY(write_file(project, kept));
    QStringList arguments{QStringLiteral("--sim=on"), QStringLiteral("-c"), project};
    if (start == QLatin1String("script"))
        arguments << QStringLiteral("--run-script=") + script_;
    else if (start == QLatin1String("temporary"))
        arguments = QStringList{QStringLiteral("--sim=on"), QStringLiteral("--temporary-workspace")};
    const QString temp_folder = dir_->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp_folder));

    fixture::ProgramProcess program(arguments, log_, dir_->path(), QProcessEnvironment(), 0, false,
                                    [&](fixture::UserProcess& process) {
                                        QProcessEnvironment environment = process.processEnvironment();
                                        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                                            environment.remove(QLatin1String(name));
                                        if (display != QLatin1String("none"))
                                            environment.insert(QStringLiteral("DISPLAY"), display);
                                        if (!platform.isEmpty())
                                            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
                                        environment.insert(QStringLiteral("TMPDIR"), temp_folder);
                                        process.setProcessEnvironment(environment);
                                    });
    const fixture::ProgramResult run = program.wait_for_end();

    QVERIFY(run.finished);
    QCOMPARE(run.status, 1);
    const QByteArray told = run.standard_error;
    QVERIFY2(told.startsWith("Ошибка инициализации: ") && told.contains(reason), told.constData());
    QVERIFY2(told.contains("QT_QPA_PLATFORM=offscreen") && told.contains("xvfb-run -a"), told.constData());
    QVERIFY2(!told.contains("Reinstalling"), told.constData());
    QCOMPARE(run.standard_output, QByteArray());
    QCOMPARE(file_bytes(project), kept);
    QCOMPARE(QDir(temp_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    // The log keeps the reason for whoever looks there later.
    QVERIFY(file_bytes(log_).contains(reason));
}

void ProgramTest::project_left_with_open_devices_runs_a_script_unasked_data()
{
    QTest::addColumn<QByteArray>("demand_state"); // the terminal's state when the project was saved

    QTest::newRow("open") << QByteArray("4");
    QTest::newRow("running") << QByteArray("5");
}

// A project saved with a device open (or running) brings its window back at the next start,
// and a user at the screen is asked which devices to run again. A script run asks nothing:
// the script runs and ends, and the device stays open without running, as after a Cancel.
void ProgramTest::project_left_with_open_devices_runs_a_script_unasked()
{
    QFETCH(QByteArray, demand_state);

    const QString project = dir_->filePath(QStringLiteral("left-open.mkows"));
    const QStringList on_project{QStringLiteral("--sim=on"), QStringLiteral("-c"), project,
                                 QStringLiteral("--run-script=") + script_};
    const fixture::ProgramResult made = fixture::run_program_process(on_project, dir_->path(), log_);
    QCOMPARE(made.status, 0);
    // As the main window saves it with the simulated adapter PCI#2#10 open as a terminal.
    QByteArray saved = file_bytes(project);
    const int device = saved.indexOf("dev.PCI#2#10/");
    QVERIFY(device > 0);
    const QByteArray closed = "<demand_state>2</demand_state>\n          <demand_mode>0</demand_mode>";
    const int state = saved.indexOf(closed, device);
    QVERIFY(state > device);
    saved.replace(state, closed.size(),
                  "<demand_state>" + demand_state + "</demand_state>\n          <demand_mode>2</demand_mode>");
    QVERIFY(write_file(project, saved));

    // Lists the devices that are more than ready (script states: open 3, running 4).
    QVERIFY(write_file(script_, "function ScriptMain(args) {\n"
                                "  for (var i = 0; i < Devices.ndevices(); ++i)\n"
                                "    if (Devices.get_info(i).state > 2)\n"
                                "      Runtime.log(Devices.get_info(i).name + ' ' + Devices.get_info(i).state);\n"
                                "  return ScriptReturnValue.ExitSuccess;\n"
                                "}\n"));
    const fixture::ProgramResult run = fixture::run_program_process(on_project, dir_->path(), log_);
    QVERIFY(run.finished); // no question waited for an answer
    QCOMPARE(run.status, 0);
    QCOMPARE(run.standard_output, QByteArray("PCI#2#10 3\n"));
}

TAVRIN_TEST_MAIN(ProgramTest)
#include "tst_program.moc"

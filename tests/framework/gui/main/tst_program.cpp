// The tavrin executable run as a second process, in script mode: what it prints, what
// it leaves behind and how it ends.

#include "framework/core/base/app_paths.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <csignal>

using fixture::file_bytes;
using fixture::write_file;

namespace {

const char kScriptSucceeding[] = "function ScriptMain(args) { return ScriptReturnValue.ExitSuccess; }\n";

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
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<bool>("named");  // given with "-c"
    QTest::addColumn<bool>("busy");   // held by another program, else damaged
    QTest::addColumn<QString>("tail");

    const QString remove_it = QStringLiteral("Для продолжения работы удалите или переместите этот файл");
    QTest::newRow("named, held by another program") << "busy" << true << true << QString();
    QTest::newRow("named, damaged") << "damaged" << true << false << QString();
    QTest::newRow("default, damaged") << "default" << false << false << remove_it;
}

void ProgramTest::project_that_cannot_be_opened_ends_the_start()
{
    QFETCH(QString, case_name);
    QFETCH(bool, named);
    QFETCH(bool, busy);
    QFETCH(QString, tail);

    const QString project = named ? dir_->filePath(case_name + QStringLiteral(".mkows"))
                                  : QDir(app_data_folder()).filePath(QStringLiteral("default.mkows"));
    if (!busy)
        QVERIFY(write_file(project, "<TAVRIN_WORKSPACE><devices>"));
    std::unique_ptr<fixture::ProgramHoldingProject> other_program;
    if (busy) {
        other_program = std::make_unique<fixture::ProgramHoldingProject>(project);
        QVERIFY(other_program->holds());
    }
    QStringList arguments{QStringLiteral("--output-to-file=out.txt"), QStringLiteral("--run-script=") + script_};
    if (named)
        arguments << QStringLiteral("-c") << project;

    const fixture::ProgramResult run = fixture::run_program_process(arguments, dir_->path(), log_);
    if (!named)
        QFile::remove(project);

    QVERIFY(run.finished); // no dialog waited for an answer
    QCOMPARE(run.status, 1);
    QCOMPARE(QString::fromUtf8(file_bytes(output_)),
             QStringLiteral("Ошибка инициализации: Не удается открыть проект %1.\n%2\n").arg(project, tail));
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

// The exit status and the box of a refused command line are checked in-process; here the
// log of the real program, which is written before the box waits for the user.
void ProgramTest::refused_command_line_reaches_the_log()
{
    fixture::ProgramProcess program({QStringLiteral("--bogus")}, log_);
    QTRY_VERIFY_WITH_TIMEOUT(file_bytes(log_).contains("Debug: Parse options error: "), 20000);
    program.kill();
    QVERIFY(QString::fromLocal8Bit(file_bytes(log_)).contains(QStringLiteral("Опции: (bogus) не приняты.\n")));
}

TAVRIN_TEST_MAIN(ProgramTest)
#include "tst_program.moc"

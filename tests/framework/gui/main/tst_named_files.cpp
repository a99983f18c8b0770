// The tavrin executable run as a second process on files named on its command line that
// it must not open as they are: a pipe, a device, or the output file that is the project
// or the script. Each start ends at once with its status; nothing named is changed.

#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using fixture::file_bytes;
using fixture::write_file;

namespace {

const char kScriptSucceeding[] = "function ScriptMain(args) { Runtime.log('ran'); return ScriptReturnValue.ExitSuccess; }\n";
const QByteArray kProject = "<TAVRIN_WORKSPACE/>\n";

// Generous: a start that refuses a file takes a second or two, one that waits never ends.
constexpr int kEndsWithinMs = 30000;

// The bytes of `file`, or "(none)" when it does not exist; a pipe or a device is not read.
QByteArray bytes_or_none(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QByteArrayLiteral("(none)");
    return info.isFile() ? file_bytes(file) : QByteArrayLiteral("(not a file)");
}

} // namespace

class NamedFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void file_that_is_no_regular_file_is_never_waited_on_data();
    void file_that_is_no_regular_file_is_never_waited_on();
    void output_file_that_is_the_project_or_the_script_is_refused_data();
    void output_file_that_is_the_project_or_the_script_is_refused();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString script_;
    QString pipe_;
};

void NamedFilesTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    script_ = dir_->filePath(QStringLiteral("script.js"));
    QVERIFY(write_file(script_, kScriptSucceeding));
    pipe_ = dir_->filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe_).constData(), 0600), 0);
}

void NamedFilesTest::file_that_is_no_regular_file_is_never_waited_on_data()
{
    // Where the named file stands: "script", "project", "output" or "log"; %1 the pipe.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("named"); // "pipe" or a path
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("report"); // what the program prints for it; %1 the file

    const QString reason = QStringLiteral("это не обычный файл (канал, устройство или папка)");
    QTest::newRow("script is a named pipe")
        << "script" << "pipe" << 1 << QStringLiteral("Error: Can not open for reading: %1: ") + reason + "\n";
    QTest::newRow("script is /dev/zero") << "script" << "/dev/zero" << 1
                                         << QStringLiteral("Error: Can not open for reading: %1: ") + reason + "\n";
    QTest::newRow("project is a named pipe")
        << "project" << "pipe" << 1
        << QStringLiteral("Ошибка инициализации: Не удается открыть проект %1.\nПричина: ") + reason + "\n\n";
    QTest::newRow("output file is a named pipe nobody reads")
        << "output" << "pipe" << 1
        << QStringLiteral("Ошибка инициализации: Не могу открыть %1: это канал, из которого никто не читает\n");
    // The program runs without its log rather than not at all.
    QTest::newRow("log is a named pipe nobody reads") << "log" << "pipe" << 0 << QStringLiteral("ran\n");
}

void NamedFilesTest::file_that_is_no_regular_file_is_never_waited_on()
{
    QFETCH(QString, role);
    QFETCH(QString, named);
    QFETCH(int, status);
    QFETCH(QString, report);

    const QString file = named == QLatin1String("pipe") ? pipe_ : named;
    QString script = script_;
    QStringList arguments{QStringLiteral("--temporary-workspace")};
    QString log = dir_->filePath(QStringLiteral("log.txt"));
    if (role == QLatin1String("script"))
        script = file;
    else if (role == QLatin1String("project"))
        arguments = QStringList{QStringLiteral("-c"), file};
    else if (role == QLatin1String("output"))
        arguments << QStringLiteral("--output-to-file=") + file;
    else
        log = file;
    arguments << QStringLiteral("--run-script=") + script;

    fixture::ProgramProcess program(arguments, log, dir_->path());
    const fixture::ProgramResult run = program.wait_for_end(kEndsWithinMs);
    QVERIFY2(run.finished, "the program waited on the file or crashed");
    QCOMPARE(run.status, status);
    // The script's lines and the errors of a script run go to standard output, a file
    // that cannot be read or written at the start to standard error.
    const QString printed = QString::fromLocal8Bit(role == QLatin1String("script") || role == QLatin1String("output")
                                                       ? run.standard_error
                                                       : run.standard_output);
    QCOMPARE(printed, report.contains(QLatin1String("%1")) ? report.arg(file) : report);
}

void NamedFilesTest::output_file_that_is_the_project_or_the_script_is_refused_data()
{
    // The project (given with -c, or as "workspace" with "workdir") or the script, and the
    // output file naming it, each as the command line writes it; relative names are taken
    // in the test's folder, where the program starts.
    QTest::addColumn<QString>("target");   // "project" or "script"
    QTest::addColumn<QString>("given");    // how the command line names the target
    QTest::addColumn<QString>("output");   // how it names the output file
    QTest::addColumn<bool>("exists");      // the target is there before the start

    // "@" stands for the test's folder; a relative project name is taken in the folder of
    // "workdir" ("workdir:"), never in the current one.
    QTest::newRow("project, the same name") << "project" << "@/p.mkows" << "@/p.mkows" << true;
    QTest::newRow("project absolute, output relative") << "project" << "@/p.mkows" << "p.mkows" << true;
    QTest::newRow("project, ./ before the output") << "project" << "@/p.mkows" << "./p.mkows" << true;
    QTest::newRow("project, output through a link") << "project" << "@/p.mkows" << "link.mkows" << true;
    QTest::newRow("project, output through a linked folder")
        << "project" << "@/p.mkows" << "linked/p.mkows" << true;
    QTest::newRow("project, output through a second hard link") << "project" << "@/p.mkows" << "hard.mkows" << true;
    QTest::newRow("project in the work folder, output relative")
        << "project" << "workdir:p.mkows" << "p.mkows" << true;
    QTest::newRow("project in the work folder, output absolute")
        << "project" << "workdir:p.mkows" << "@/p.mkows" << true;
    QTest::newRow("project not there yet") << "project" << "@/new.mkows" << "./new.mkows" << false;
    QTest::newRow("script, the same name") << "script" << "s.js" << "s.js" << true;
    QTest::newRow("script, dots in the output") << "script" << "s.js" << "sub/../s.js" << true;
    QTest::newRow("script absolute, output relative") << "script" << "@/s.js" << "./s.js" << true;
    QTest::newRow("script, output through a link") << "script" << "s.js" << "link.js" << true;
}

void NamedFilesTest::output_file_that_is_the_project_or_the_script_is_refused()
{
    QFETCH(QString, target);
    QFETCH(QString, given);
    QFETCH(QString, output);
    QFETCH(bool, exists);

    const QDir folder(dir_->path());
    const bool in_workdir = given.startsWith(QLatin1String("workdir:"));
    if (in_workdir)
        given = given.mid(8);
    for (QString* name : {&given, &output})
        if (name->startsWith(QLatin1Char('@')))
            *name = folder.path() + name->mid(1);
    const QString target_file = folder.absoluteFilePath(QFileInfo(given).fileName());
    const bool project = target == QLatin1String("project");
    const QByteArray contents = project ? kProject : QByteArray(kScriptSucceeding);
    if (exists)
        QVERIFY(write_file(target_file, contents));
    // The other names of the same file.
    QVERIFY(QFile::link(QFileInfo(target_file).fileName(),
                        folder.filePath(project ? QStringLiteral("link.mkows") : QStringLiteral("link.js"))));
    QVERIFY(QFile::link(folder.path(), folder.filePath(QStringLiteral("linked"))));
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    if (exists && project)
        QCOMPARE(::link(QFile::encodeName(target_file).constData(),
                        QFile::encodeName(folder.filePath(QStringLiteral("hard.mkows"))).constData()),
                 0);
    const QByteArray before = bytes_or_none(target_file);

    QStringList arguments{QStringLiteral("--output-to-file=") + output};
    if (project) {
        arguments << QStringLiteral("-c") << given << QStringLiteral("--run-script=") + script_;
        if (in_workdir)
            arguments << QStringLiteral("--workdir=") + folder.path();
    } else {
        arguments << QStringLiteral("--run-script=") + given;
    }
    fixture::ProgramProcess program(arguments, folder.filePath(QStringLiteral("log.txt")), folder.path());
    const fixture::ProgramResult run = program.wait_for_end(kEndsWithinMs);
    QVERIFY(run.finished);
    QCOMPARE(run.status, 64);
    // The refusal names both files, as the command line wrote the output file.
    const QString printed = QString::fromLocal8Bit(run.standard_error);
    QVERIFY2(printed.contains(output) && printed.contains(QFileInfo(given).fileName())
                 && printed.contains(project ? QStringLiteral("файл проекта") : QStringLiteral("файл сценария")),
             qPrintable(printed));
    QCOMPARE(run.standard_output, QByteArray()); // the script never ran
    QCOMPARE(bytes_or_none(target_file), before);
}

TAVRIN_TEST_MAIN(NamedFilesTest)

#include "tst_named_files.moc"

// The tavrin executable run as a second process on files named on its command line that
// it must not open as they are: a pipe, a device, the output file that is the project or
// the script, or a name whose bytes the file system's encoding cannot read. Each start
// ends at once with its status; nothing named is changed. And a script's own writes that
// would replace the project or the script are refused.

#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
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
// A run that starts the program whole and runs its script: under ASan+UBSan on a machine
// loaded many times over it has taken more than the limit above.
constexpr int kRunEndsWithinMs = 240000;

// The bytes of `file`, or "(none)" when it does not exist; a pipe or a device is not read.
QByteArray bytes_or_none(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return QByteArrayLiteral("(none)");
    return info.isFile() ? file_bytes(file) : QByteArrayLiteral("(not a file)");
}


// Names made of bytes, handled by the system calls alone: Qt would decode them as text.

// Makes `path` hold `bytes`; false on failure.
bool write_raw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QByteArray read_raw(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return QByteArrayLiteral("(cannot read)");
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(got));
    ::close(fd);
    return bytes;
}

// What `ls -b` would tell of the folder: every name as its bytes, with a file's bytes or
// "(folder)".
QMap<QByteArray, QByteArray> folder_record(const QByteArray& folder)
{
    QMap<QByteArray, QByteArray> record;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return record;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat status {};
        ::lstat(path.constData(), &status);
        record.insert(name, S_ISDIR(status.st_mode) ? QByteArrayLiteral("(folder)") : read_raw(path));
    }
    ::closedir(dir);
    return record;
}

// Removes `path` and all it holds by the names' bytes (QDir would decode them and miss them).
void remove_raw_tree(const QByteArray& path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return;
    if (S_ISDIR(status.st_mode)) {
        const QMap<QByteArray, QByteArray> record = folder_record(path);
        for (auto entry = record.begin(); entry != record.end(); ++entry)
            remove_raw_tree(path + '/' + entry.key());
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
}

QByteArray listed(const QMap<QByteArray, QByteArray>& record)
{
    QByteArray text;
    for (auto entry = record.begin(); entry != record.end(); ++entry)
        text += entry.key().toPercentEncoding() + ' ';
    return text;
}

// The argument as printf's %b writes it back: bytes past ASCII, and the backslash, as \0NNN.
QByteArray escaped_for_printf(const QByteArray& bytes)
{
    QByteArray text;
    for (const char c : bytes) {
        if (uchar(c) >= 0x80 || c == '\\')
            text += "\\0" + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        else
            text += c;
    }
    return text;
}

// The program started with arguments and a log name (TAVRIN_LOG) as bytes, in `folder`,
// under a UTF-8 locale. QProcess would encode each argument as text, and no text holds a
// byte that encoding cannot read: the shell turns the escapes back into the bytes.
fixture::ProgramResult run_with_bytes(const QList<QByteArray>& arguments, const QByteArray& log, const QString& folder)
{
    static const char kShell[] = "log=$(printf '%b' \"$1\"); shift\n"
                                 "for argument do set -- \"$@\" \"$(printf '%b' \"$argument\")\"; shift; done\n"
                                 "export TAVRIN_LOG=\"$log\"\n"
                                 "exec \"$@\"\n";
    QStringList shell{QStringLiteral("-c"), QString::fromLatin1(kShell), QStringLiteral("sh"),
                      QString::fromLatin1(escaped_for_printf(log)), QStringLiteral(TAVRIN_BINARY)};
    for (const QByteArray& argument : arguments)
        shell << QString::fromLatin1(escaped_for_printf(argument));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), shell);
    fixture::ProgramResult result;
    result.finished = process.waitForFinished(kRunEndsWithinMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.status = process.exitStatus() == QProcess::NormalExit && result.finished ? process.exitCode() : -1;
    result.standard_output = process.readAllStandardOutput();
    result.standard_error = process.readAllStandardError();
    return result;
}
} // namespace

class NamedFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void file_that_is_no_regular_file_is_never_waited_on_data();
    void file_that_is_no_regular_file_is_never_waited_on();
    void output_file_that_is_the_project_or_the_script_is_refused_data();
    void output_file_that_is_the_project_or_the_script_is_refused();
    void name_the_file_system_cannot_read_is_refused_data();
    void name_the_file_system_cannot_read_is_refused();
    void script_writing_the_project_or_its_own_file_is_refused_data();
    void script_writing_the_project_or_its_own_file_is_refused();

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

void NamedFilesTest::cleanup()
{
    remove_raw_tree(QFile::encodeName(dir_->filePath(QStringLiteral("names"))));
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

void NamedFilesTest::name_the_file_system_cannot_read_is_refused_data()
{
    // Names written in Windows-1251, as an old archive or another system leaves them: the
    // bytes E0, E1 are no UTF-8, and read as text they become U+FFFD, the name of another
    // file. "@" stands for the folder "names", which holds two such projects, such a
    // script, and the scripts and projects of the names they would be read as.
    QTest::addColumn<QByteArray>("arguments"); // separated by '|'; the script is added unless given
    QTest::addColumn<QByteArray>("log");       // TAVRIN_LOG; empty: a log outside "names"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");         // on standard error, beside the unread byte shown as \xNN
    QTest::addColumn<QByteArray>("printed");   // standard output: the script's lines
    QTest::addColumn<QByteArray>("created");   // the one name the run may add to "names"

    QTest::newRow("workspace, an existing project")
        << QByteArray("--workspace=@/proj\xe0.mkows") << QByteArray() << 64 << "Опция `workspace'" << QByteArray()
        << QByteArray();
    QTest::newRow("-c, another existing project")
        << QByteArray("-c|@/proj\xe1.mkows") << QByteArray() << 64 << "Опция `workspace'" << QByteArray()
        << QByteArray();
    QTest::newRow("workspace, a project not there yet")
        << QByteArray("--workspace=@/new\xe0.mkows") << QByteArray() << 64 << "Опция `workspace'" << QByteArray()
        << QByteArray();
    QTest::newRow("run-script, another script has the name it would be read as")
        << QByteArray("--temporary-workspace|--run-script=@/s\xe0.js") << QByteArray() << 64 << "Опция `run-script'"
        << QByteArray() << QByteArray();
    QTest::newRow("output-to-file")
        << QByteArray("--temporary-workspace|--output-to-file=@/out\xe0.txt") << QByteArray() << 64
        << "Опция `output-to-file'" << QByteArray() << QByteArray();
    QTest::newRow("workdir") << QByteArray("--temporary-workspace|--workdir=@/w\xe0") << QByteArray() << 64
                             << "Опция `workdir'" << QByteArray() << QByteArray();
    QTest::newRow("tempdir") << QByteArray("--temporary-workspace|--tempdir=@/t\xe0") << QByteArray() << 64
                             << "Опция `tempdir'" << QByteArray() << QByteArray();
    // The log is not the command line: the program runs without it and says why.
    QTest::newRow("TAVRIN_LOG") << QByteArray("--temporary-workspace") << QByteArray("@/log\xe0.txt") << 0
                                << "TAVRIN_LOG" << QByteArray("ran\n") << QByteArray();
    // A name in UTF-8 is read as it stands, Cyrillic included: the project is made under it.
    QTest::newRow("workspace in UTF-8 is taken")
        << QStringLiteral("--workspace=@/проект.mkows").toUtf8() << QByteArray() << 0 << QString()
        << QByteArray("ran\n") << QStringLiteral("проект.mkows").toUtf8();
}

void NamedFilesTest::name_the_file_system_cannot_read_is_refused()
{
    QFETCH(QByteArray, arguments);
    QFETCH(QByteArray, log);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QByteArray, printed);
    QFETCH(QByteArray, created);

    const QByteArray names = QFile::encodeName(dir_->filePath(QStringLiteral("names")));
    QCOMPARE(::mkdir(names.constData(), 0755), 0);
    const QByteArray replaced = "\xef\xbf\xbd"; // U+FFFD in UTF-8
    QVERIFY(write_raw(names + "/proj\xe0.mkows", kProject));
    QVERIFY(write_raw(names + "/proj\xe1.mkows", "<TAVRIN_WORKSPACE version=\"2\"/>\n"));
    QVERIFY(write_raw(names + "/proj" + replaced + ".mkows", "<TAVRIN_WORKSPACE version=\"3\"/>\n"));
    QVERIFY(write_raw(names + "/s\xe0.js", "function ScriptMain(args) { Runtime.log('s-e0'); return 0; }\n"));
    QVERIFY(write_raw(names + "/s" + replaced + ".js", "function ScriptMain(args) { Runtime.log('other'); return 0; }\n"));
    const QMap<QByteArray, QByteArray> before = folder_record(names);

    QList<QByteArray> argv;
    for (const QByteArray& argument : arguments.split('|'))
        argv << QByteArray(argument).replace('@', names);
    if (!arguments.contains("--run-script"))
        argv << "--run-script=" + QFile::encodeName(script_);
    const QByteArray log_name = log.isEmpty() ? QFile::encodeName(dir_->filePath(QStringLiteral("log.txt")))
                                              : QByteArray(log).replace('@', names);
    const fixture::ProgramResult run = run_with_bytes(argv, log_name, dir_->path());

    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    QCOMPARE(run.standard_output, printed);
    if (!said.isEmpty()) {
        const QString error = QString::fromUtf8(run.standard_error);
        QVERIFY2(error.contains(said) && error.contains(QStringLiteral("\\xE")), qPrintable(error));
    }
    // Nothing named was opened as another file: every file as it was, none added.
    QMap<QByteArray, QByteArray> after = folder_record(names);
    if (!created.isEmpty())
        QVERIFY2(after.remove(created) == 1, listed(after).constData());
    QCOMPARE(listed(after), listed(before));
    QVERIFY(after == before);
}

void NamedFilesTest::script_writing_the_project_or_its_own_file_is_refused_data()
{
    // The project and the script the command line names by their full names, and the name
    // the script gives its write, taken in the folder the program starts in.
    QTest::addColumn<QString>("target"); // "project" or "script"
    QTest::addColumn<QString>("named");  // "%" the target's file name, "@" the folder

    const QStringList targets{QStringLiteral("project"), QStringLiteral("script")};
    for (const QString& target : targets) {
        const char* t = target == QLatin1String("project") ? "project" : "script";
        QTest::addRow("%s, the same name", t) << target << "@/%";
        QTest::addRow("%s, relative", t) << target << "%";
        QTest::addRow("%s, ./ before it", t) << target << "./%";
        QTest::addRow("%s, through a link", t) << target << "link-%";
        QTest::addRow("%s, a second hard link", t) << target << "hard-%";
        QTest::addRow("%s, through a linked folder", t) << target << "linked/%";
    }
}

void NamedFilesTest::script_writing_the_project_or_its_own_file_is_refused()
{
    QFETCH(QString, target);
    QFETCH(QString, named);

    const QDir folder(dir_->path());
    const QString project = folder.filePath(QStringLiteral("p.mkows"));
    const QString script = folder.filePath(QStringLiteral("s.js"));
    // Each call that writes a file, on a simulated terminal; each error caught and told.
    const QByteArray text = "function attempt(what, call) {\n"
                            "  try { call(); Runtime.log(what + ': written'); }\n"
                            "  catch (e) { Runtime.log(what + ': ' + e); }\n"
                            "}\n"
                            "function ScriptMain(args) {\n"
                            "  var rt = Devices.open(Devices.find_device_which_support_such_mode(2), 'RT');\n"
                            "  var file = args[0];\n"
                            // Here, as the start-up writes the project anew: a second hard
                            // link of the file as it is now.
                            "  if (Runtime.execute('ln', [args[1], args[2]]) != 0) Runtime.log('no hard link');\n"
                            // Appending first: it writes into the file itself, which any
                            // of its names reaches; the others replace the name given.
                            "  attempt('dump_registers Append', function() { rt.dump_registers(file, 'Append'); });\n"
                            "  attempt('dump of a bank', function() { rt.dump(file, 'Append', 0, 4, 'DefaultBank'); });\n"
                            "  attempt('dump_registers Truncate', function() { rt.dump_registers(file, 'Truncate'); });\n"
                            "  attempt('dump', function() { rt.dump(file, 'Truncate', 0, 4); });\n"
                            "  attempt('save_trace_as_text', function() { rt.save_trace_as_text(file); });\n"
                            // The project as the attempts left it: the run's end writes it
                            // anew, as Выход does.
                            "  if (Runtime.execute('cp', [args[3], args[4]]) != 0) Runtime.log('no copy');\n"
                            "  return ScriptReturnValue.ExitSuccess;\n"
                            "}\n";
    QVERIFY(write_file(script, text));
    // The project as the program itself makes it, by a first run.
    const fixture::ProgramResult made =
        fixture::ProgramProcess({QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                                 QStringLiteral("--run-script=") + script_},
                                folder.filePath(QStringLiteral("first.log")), folder.path())
            .wait_for_end(kRunEndsWithinMs);
    QCOMPARE(made.status, 0);

    const QString file = QFileInfo(target == QLatin1String("project") ? project : script).fileName();
    QVERIFY(QFile::link(file, folder.filePath(QStringLiteral("link-") + file)));
    QVERIFY(QFile::link(folder.path(), folder.filePath(QStringLiteral("linked"))));
    const QByteArray project_before = file_bytes(project);
    const QByteArray script_before = file_bytes(script);
    const QString project_after_attempts = folder.filePath(QStringLiteral("after-attempts.mkows"));
    const QString written = QString(named).replace(QLatin1Char('%'), file).replace(QLatin1Char('@'), folder.path());

    const fixture::ProgramResult run =
        fixture::ProgramProcess({QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                                 QStringLiteral("--run-script=") + script, QStringLiteral("--script-arg=") + written,
                                 QStringLiteral("--script-arg=") + folder.filePath(file),
                                 QStringLiteral("--script-arg=") + folder.filePath(QStringLiteral("hard-") + file),
                                 QStringLiteral("--script-arg=") + project,
                                 QStringLiteral("--script-arg=") + project_after_attempts},
                                folder.filePath(QStringLiteral("log.txt")), folder.path())
            .wait_for_end(kRunEndsWithinMs);

    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    QCOMPARE(file_bytes(script), script_before);
    QCOMPARE(file_bytes(project_after_attempts), project_before);
    // Each write a script error it caught, naming the file as the script gave it.
    const QStringList lines = QString::fromLocal8Bit(run.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    for (const QString& line : lines)
        QVERIFY2(line.contains(QStringLiteral(": Error: ")) && line.contains(written), qPrintable(line));
}

TAVRIN_TEST_MAIN(NamedFilesTest)

#include "tst_named_files.moc"

/*
 * Tests where the log goes and what ends up in it: the naming by TAVRIN_LOG, the line format, the
 * private default folder and the fatal message of a failed check. The line tests append to one log
 * file opened by initTestCase(), while cases that need another environment or end the process run
 * a helper program. Tests that change TAVRIN_LOG in this process put the name in log_ back before
 * they check the result, since a failing check returns at once.
 */
#include "framework/core/log_file.h"
#include "framework/core/private_temp_dir.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using fixture::file_bytes;

namespace {

// Points the system temporary folder at a fresh folder for one test.
class FreshTempFolder {
public:
    // Members are set up before this body runs, so dir is created inside the old temporary folder
    // and the old value is saved before TMPDIR points to the new one.
    FreshTempFolder()
        : previous_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
    }
    // The body runs before dir is destroyed, so TMPDIR no longer names the folder when it is
    // deleted.
    ~FreshTempFolder() { qputenv("TMPDIR", previous_); }
    // Has to match the name that private_temp_dir() forms by itself; user id 1000 gives
    // tavrin-1000.
    QString own_folder_name() const { return dir.filePath(QStringLiteral("tavrin-%1").arg(getuid())); }
    QTemporaryDir dir;

private:
    QByteArray previous_;
};

struct HelperRun {
    QProcess::ExitStatus status;
    QByteArray standard_output;
};

// A process killed by a signal is reported as CrashExit, so a fatal message can be tested without
// ending this test program. The wait lasts at most 30 seconds.
HelperRun run_helper(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(LOG_HELPER), arguments);
    helper.waitForFinished(30000);
    return {helper.exitStatus(), helper.readAllStandardOutput()};
}

// Changes only the copy given to the helper; TAVRIN_LOG of this process stays as it is.
QProcessEnvironment environment_with_log(const QString& log_name)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVRIN_LOG"), log_name);
    return environment;
}

} // namespace

class LogFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void installed_log_lines_data();
    void installed_log_lines();
    void log_name_data();
    void log_name();
    void unusable_log_name_gives_no_log_data();
    void unusable_log_name_gives_no_log();
    void default_log_is_private_and_keeps_earlier_runs();
    void dash_writes_the_log_to_standard_output();
    void failed_check_is_logged_and_ends_the_process();
    void private_folder_refuses_what_others_planted_data();
    void private_folder_refuses_what_others_planted();

private:
    QTemporaryDir dir_;
    QString log_;
};

void LogFileTest::initTestCase()
{
    log_ = dir_.filePath(QStringLiteral("test.log"));
    // The shared logger takes its file name from this variable, so it is set before instance() is
    // asked for here.
    qputenv("TAVRIN_LOG", QFile::encodeName(log_));
    QVERIFY(qLogger::instance().is_open());
}

void LogFileTest::installed_log_lines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("open: begin") << QByteArray("Debug: open: begin\n");
    QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("w") << QByteArray("Warning: w\n");
    QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("c") << QByteArray("Critical: c\n");
    QTest::newRow("info writes nothing") << int(QtInfoMsg) << QStringLiteral("i") << QByteArray();
    QTest::newRow("cyrillic as UTF-8")
        << int(QtDebugMsg) << QStringLiteral("Ошибка") << QStringLiteral("Debug: Ошибка\n").toUtf8();
    QTest::newRow("percent signs stay") << int(QtDebugMsg) << QStringLiteral("50% %d") << QByteArray("Debug: 50% %d\n");
}

void LogFileTest::installed_log_lines()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, line);
    // The log grows from row to row, so only the bytes behind the old size are compared; for an
    // info message that rest is empty.
    const int size_before = file_bytes(log_).size();
    switch (type) {
    // Passing the text through "%s" keeps its percent signs from being read as a format, so 50% %d
    // arrives unchanged.
    case QtDebugMsg: qDebug("%s", qUtf8Printable(text)); break;
    case QtWarningMsg: qWarning("%s", qUtf8Printable(text)); break;
    case QtCriticalMsg: qCritical("%s", qUtf8Printable(text)); break;
    case QtInfoMsg: qInfo("%s", qUtf8Printable(text)); break;
    }
    QCOMPARE(file_bytes(log_).mid(size_before), line); // flushed at once
}

void LogFileTest::log_name_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name"); // "<default>": tavrin.log in the private folder
    QTest::newRow("given path") << true << QStringLiteral("/var/tmp/my.log") << QStringLiteral("/var/tmp/my.log");
    QTest::newRow("dash") << true << QStringLiteral("-") << QStringLiteral("-");
    // An empty value counts as set and does not bring back the default; only an unset variable
    // does.
    QTest::newRow("empty value is used as given") << true << QString() << QString();
    QTest::newRow("unset") << false << QString() << QStringLiteral("<default>");
}

void LogFileTest::log_name()
{
    QFETCH(bool, set);
    QFETCH(QString, value);
    QFETCH(QString, name);
    FreshTempFolder temp;
    if (set)
        qputenv("TAVRIN_LOG", QFile::encodeName(value));
    else
        qunsetenv("TAVRIN_LOG");
    const QString found = qLogger::log_name();
    qputenv("TAVRIN_LOG", QFile::encodeName(log_));
    // The default path depends on the folder made for this run, so the data row can only carry a
    // mark for it.
    if (name == QLatin1String("<default>"))
        name = QDir(temp.own_folder_name()).filePath(QStringLiteral("tavrin.log"));
    QCOMPARE(found, name);
}

void LogFileTest::unusable_log_name_gives_no_log_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing folder") << dir_.filePath(QStringLiteral("no-such-folder/x.log"));
    QTest::newRow("a folder") << dir_.path();
}

void LogFileTest::unusable_log_name_gives_no_log()
{
    QFETCH(QString, name);
    qLogger logger(name);
    QVERIFY(!logger.is_open());
    // Passes if the call returns: a logger without a file must drop the message.
    logger.write(QtDebugMsg, "nothing happens");
}

void LogFileTest::default_log_is_private_and_keeps_earlier_runs()
{
    FreshTempFolder temp;
    // Read after FreshTempFolder has changed TMPDIR, so the helper inherits the fresh folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TAVRIN_LOG"));
    QCOMPARE(run_helper({QStringLiteral("debug"), QStringLiteral("run 1")}, environment).status, QProcess::NormalExit);
    // The second run must append to the log of the first, not start it anew.
    QCOMPARE(run_helper({QStringLiteral("debug"), QStringLiteral("run 2")}, environment).status, QProcess::NormalExit);

    const QString log = QDir(temp.own_folder_name()).filePath(QStringLiteral("tavrin.log"));
    QCOMPARE(file_bytes(log), QByteArray("Debug: run 1\nDebug: run 2\n"));
    struct stat info;
    QCOMPARE(stat(QFile::encodeName(temp.own_folder_name()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0700);
}

void LogFileTest::dash_writes_the_log_to_standard_output()
{
    const HelperRun run =
        run_helper({QStringLiteral("debug"), QStringLiteral("hello")}, environment_with_log(QStringLiteral("-")));
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.standard_output, QByteArray("Debug: hello\n"));
}

void LogFileTest::failed_check_is_logged_and_ends_the_process()
{
    const QString log = dir_.filePath(QStringLiteral("fatal.log"));
    const HelperRun run = run_helper({QStringLiteral("fatal")}, environment_with_log(log));
    QCOMPARE(run.status, QProcess::CrashExit);
    const QByteArray written = file_bytes(log);
    // Only the beginning is compared, because the place of the check in the source follows it.
    QVERIFY2(written.startsWith("Fatal: ASSERT: \"answer == 3\" in file "), written.constData());
    QVERIFY(written.endsWith('\n'));
}

void LogFileTest::private_folder_refuses_what_others_planted_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<bool>("usable");
    QTest::newRow("nothing: created") << QStringLiteral("nothing") << true;
    // A folder with mode 0777 that belongs to the user is accepted but narrowed to 0700.
    QTest::newRow("own folder open to all: closed") << QStringLiteral("open folder") << true;
    QTest::newRow("link to another folder") << QStringLiteral("link") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
    QTest::newRow("another user's folder") << QStringLiteral("foreign folder") << false;
}

void LogFileTest::private_folder_refuses_what_others_planted()
{
    QFETCH(QString, planted);
    QFETCH(bool, usable);
    FreshTempFolder temp;
    const QString name = temp.own_folder_name();
    const QByteArray native = QFile::encodeName(name);
    const QString elsewhere = temp.dir.filePath(QStringLiteral("elsewhere"));
    if (planted == QLatin1String("open folder")) {
        // mkdir() applies the umask, so 0777 could come out as 0755; chmod() makes the folder open
        // to all for certain.
        QVERIFY(mkdir(native.constData(), 0777) == 0 && chmod(native.constData(), 0777) == 0);
    } else if (planted == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, name));
    } else if (planted == QLatin1String("file")) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (planted == QLatin1String("foreign folder")) {
        if (getuid() != 0)
            QSKIP("only root can give a folder to another user");
        QVERIFY(mkdir(native.constData(), 0700) == 0 && chown(native.constData(), 65534, 65534) == 0);
    }

    const QString folder = mko::core::private_temp_dir();
    // A refused folder comes back as an empty string, and log_name() below must then give an empty
    // name, which opens no log.
    QCOMPARE(!folder.isEmpty(), usable);
    if (usable) {
        QCOMPARE(folder, name);
        struct stat info;
        // lstat() looks at the name itself; stat() would follow a link and report the folder
        // behind it.
        QCOMPARE(lstat(native.constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(int(info.st_mode & 0777), 0700);
    } else {
        // Without a safe folder there is no default log rather than a planted one.
        qunsetenv("TAVRIN_LOG");
        const QString log_name = qLogger::log_name();
        qputenv("TAVRIN_LOG", QFile::encodeName(log_));
        QVERIFY(log_name.isEmpty());
    }
}

TAVRIN_TEST_MAIN(LogFileTest)
#include "tst_log_file.moc"

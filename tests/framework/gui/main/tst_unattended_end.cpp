// How an unattended script run ends when what surrounds it changes, the devices running on
// the simulated bus: a termination signal the run was started with ignored (nohup, a
// background job) leaves it running to its own end; output that can no longer be written
// (the reader of a pipe left, a full disk) ends it as a signal does, with its own status.
// Either way the devices stop in order: their traces are whole and nothing of the run is
// left in the temporary folder.

#include "tests/framework/gui/main/bus_devices_script.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/busy_loops.h"
#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/loss_reports.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The status the README gives a run whose output could not be written.
constexpr int kOutputFailedStatus = 74;

// Generous for a loaded machine and a sanitized build, where the start with its devices
// alone may take half a minute. The scripts below would go on for a minute and a half
// after it.
constexpr int kStartsWithinMs = 120000;
constexpr int kEndsWithinMs = 45000;

// After "running": the devices run on for three seconds, then the script succeeds.
const char kRunsOn[] = "  for (var i = 0; i < 30; ++i) Runtime.wait(100);\n"
                       "  Runtime.log('went on');\n"
                       "  return ScriptReturnValue.ExitSuccess;";

// After "running": fifty numbered lines every tenth of a second for a minute and a half.
const char kPrintsOn[] = "  for (var i = 0; i < 900; ++i) {\n"
                         "    for (var j = 0; j < 50; ++j) Runtime.log('line ' + i + '.' + j + ' of what the run found');\n"
                         "    Runtime.wait(100);\n"
                         "  }\n"
                         "  Runtime.log('all written');\n"
                         "  return ScriptReturnValue.ExitSuccess;";

// The first `count` lines kPrintsOn prints, "running" before them.
QByteArray printed_lines(int count)
{
    QByteArray lines = "running\n";
    for (int n = 0; n < count; ++n)
        lines += QStringLiteral("line %1.%2 of what the run found\n").arg(n / 50).arg(n % 50).toLatin1();
    return lines;
}

QStringList printed_besides_loss_reports(const QByteArray& output)
{
    return fixture::besides_loss_reports(QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

// The lines of `output` that tell a failed write.
QStringList write_failures_told(const QByteArray& output)
{
    return QString::fromLocal8Bit(output).split(QLatin1Char('\n')).filter(QStringLiteral("Ошибка записи"));
}

// A named pipe the test reads: opened before the program starts, as the program refuses a
// pipe nobody reads, and not handed on to it (it would read its own lines then).
class PipeReader {
public:
    explicit PipeReader(const QString& name)
    {
        if (::mkfifo(QFile::encodeName(name).constData(), 0600) == 0)
            fd_ = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~PipeReader() { leave(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool open() const { return fd_ >= 0; }
    // Reads until `count` lines came (or more, as they came in one piece); false when they
    // did not come in time.
    bool read_lines(int count, int timeout_ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (read_.count('\n') < count && waited.elapsed() < timeout_ms) {
            char piece[4096];
            const ssize_t got = ::read(fd_, piece, sizeof piece);
            if (got > 0)
                read_.append(piece, int(got));
            else
                QThread::msleep(10);
        }
        return read_.count('\n') >= count;
    }
    const QByteArray& read() const { return read_; }
    // The reader goes away, as `head` does after its lines.
    void leave()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    QByteArray read_;
};

} // namespace

class UnattendedEndTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void signal_ignored_at_start_stays_ignored_data();
    void signal_ignored_at_start_stays_ignored();
    void output_that_cannot_be_written_ends_the_run_in_order_data();
    void output_that_cannot_be_written_ends_the_run_in_order();

private:
    enum class Project { kept, temporary };
    // The program running the bus devices' script with `rest` in it, its temporary folder
    // (TMPDIR, and the folder of its traces) of its own.
    std::unique_ptr<fixture::ProgramProcess> start(const QString& rest, Project project,
                                                   const QStringList& more_arguments = QStringList(),
                                                   const std::function<void(fixture::UserProcess&)>& before_start = nullptr);
    // What the run left in its temporary folder: a kept project keeps its devices' trace
    // files, each whole, and nothing else; a temporary one leaves nothing.
    void check_temporary_folder(Project project);

    std::unique_ptr<QTemporaryDir> dir_;
    QString temporary_folder_;
};

void UnattendedEndTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    temporary_folder_ = dir_->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary_folder_));
    fixture::write_bc_config(dir_->filePath(QStringLiteral("frame.bccfg")));
    fixture::write_rt_config(dir_->filePath(QStringLiteral("terminal.rtcfg")));
}

std::unique_ptr<fixture::ProgramProcess> UnattendedEndTest::start(
    const QString& rest, Project project, const QStringList& more_arguments,
    const std::function<void(fixture::UserProcess&)>& before_start)
{
    const QStringList arguments =
        fixture::bus_script_run(dir_->path(), rest, project == Project::temporary, temporary_folder_,
                                dir_->filePath(QStringLiteral("frame.bccfg")), dir_->filePath(QStringLiteral("terminal.rtcfg")));
    if (arguments.isEmpty())
        return nullptr;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), temporary_folder_);
    return std::make_unique<fixture::ProgramProcess>(arguments + more_arguments, dir_->filePath(QStringLiteral("log.txt")),
                                                     dir_->path(), environment, 0, false, before_start);
}

void UnattendedEndTest::check_temporary_folder(Project project)
{
    const QStringList left =
        QDir(temporary_folder_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (project == Project::temporary) {
        QCOMPARE(left, QStringList());
        return;
    }
    // The devices' traces, each whole, and nothing else.
    const QStringList traces = fixture::trace_files_in(temporary_folder_);
    QCOMPARE(traces.size(), left.size());
    QVERIFY2(!traces.isEmpty(), "no trace file");
    for (const QString& trace : traces)
        QVERIFY2(QRegularExpression(QStringLiteral("^mkotrace[^:]*: [1-9][0-9]*$")).match(trace).hasMatch(), qPrintable(trace));
}

void UnattendedEndTest::signal_ignored_at_start_stays_ignored_data()
{
    QTest::addColumn<int>("ignored"); // at the start
    QTest::addColumn<int>("sent");    // once the devices run
    QTest::addColumn<QString>("load"); // "loaded": busy loops on every core; "held still": SIGSTOP, SIGCONT
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("printed"); // after "running"

    const QStringList went_on{QStringLiteral("went on")};
    QTest::newRow("SIGHUP ignored (nohup)") << int(SIGHUP) << int(SIGHUP) << QString() << 0 << went_on;
    QTest::newRow("SIGINT ignored (a background job)") << int(SIGINT) << int(SIGINT) << QString() << 0 << went_on;
    QTest::newRow("SIGTERM ignored") << int(SIGTERM) << int(SIGTERM) << QString() << 0 << went_on;
    QTest::newRow("SIGHUP ignored, on a loaded machine") << int(SIGHUP) << int(SIGHUP) << "loaded" << 0 << went_on;
    QTest::newRow("SIGINT ignored, sent while held still") << int(SIGINT) << int(SIGINT) << "held still" << 0 << went_on;
    // Only the signal that was ignored: the others end the run as ever.
    QTest::newRow("SIGHUP ignored, SIGTERM ends the run")
        << int(SIGHUP) << int(SIGTERM) << QString() << 128 + SIGTERM << QStringList();
}

// An unattended rig starts its runs with `nohup`, or in the background of a script: the
// session closing, or Ctrl+C in the terminal the script runs in, must not end them.
void UnattendedEndTest::signal_ignored_at_start_stays_ignored()
{
    QFETCH(int, ignored);
    QFETCH(int, sent);
    QFETCH(QString, load);
    QFETCH(int, status);
    QFETCH(QStringList, printed);

    const std::unique_ptr<fixture::ProgramProcess> program =
        start(QString::fromLatin1(kRunsOn), Project::kept, QStringList(),
              [ignored](fixture::UserProcess& process) { process.ignore_at_start(ignored); });
    QVERIFY(program);
    QCOMPARE(program->next_line(kStartsWithinMs), QByteArray("running\n"));

    std::unique_ptr<fixture::BusyLoops> loops;
    if (load == QLatin1String("loaded"))
        loops = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());
    if (load == QLatin1String("held still")) {
        program->send_signal(SIGSTOP);
        program->send_signal(sent);
        QThread::msleep(600);
        program->send_signal(SIGCONT);
    } else {
        program->send_signal(sent);
    }
    QElapsedTimer since;
    since.start();
    const fixture::ProgramResult ended = program->wait_for_end(kEndsWithinMs);
    qDebug("ended %lld ms after the signal", since.elapsed());

    QVERIFY2(ended.finished, "the program crashed or did not end");
    QCOMPARE(ended.status, status);
    QCOMPARE(printed_besides_loss_reports(ended.standard_output), printed);
    check_temporary_folder(Project::kept);
}

void UnattendedEndTest::output_that_cannot_be_written_ends_the_run_in_order_data()
{
    // "head": standard output piped into `head -2`; "pipe": --output-to-file naming a pipe
    // whose reader leaves after two lines; "/dev/full": standard output or the output file
    // there; "full disk": the output file on a file system of 64 KiB that the lines fill.
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("to_file"); // --output-to-file, else standard output
    QTest::addColumn<int>("project");
    QTest::addColumn<QString>("load"); // "loaded": busy loops on every core; "held still": SIGSTOP, SIGCONT
    QTest::addColumn<QString>("reason"); // told on standard error

    const QString gone = QStringLiteral("из канала больше никто не читает");
    const QString no_space = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const int kept = int(Project::kept);
    const int temporary = int(Project::temporary);
    QTest::newRow("| head -2, temporary project") << "head" << false << temporary << QString() << gone;
    QTest::newRow("| head -2, kept project, loaded") << "head" << false << kept << "loaded" << gone;
    QTest::newRow("pipe whose reader leaves, kept project") << "pipe" << true << kept << QString() << gone;
    QTest::newRow("pipe whose reader leaves, temporary project, held still")
        << "pipe" << true << temporary << "held still" << gone;
    QTest::newRow("> /dev/full, kept project") << "/dev/full" << false << kept << QString() << no_space;
    QTest::newRow("> /dev/full, temporary project, held still")
        << "/dev/full" << false << temporary << "held still" << no_space;
    QTest::newRow("--output-to-file=/dev/full, temporary project") << "/dev/full" << true << temporary << QString()
                                                                   << no_space;
    QTest::newRow("output file on a full disk, kept project") << "full disk" << true << kept << QString() << no_space;
    QTest::newRow("output file on a full disk, temporary project, loaded")
        << "full disk" << true << temporary << "loaded" << no_space;
}

// Whoever reads a run's output must not believe that what it found was written: the first
// line that cannot be written is told with its reason, and the run ends at once as a
// termination signal ends it, the devices stopped and their traces whole.
void UnattendedEndTest::output_that_cannot_be_written_ends_the_run_in_order()
{
    QFETCH(QString, output);
    QFETCH(bool, to_file);
    QFETCH(int, project);
    QFETCH(QString, load);
    QFETCH(QString, reason);

    std::unique_ptr<fixture::SmallFileSystem> small_disk;
    std::unique_ptr<PipeReader> reader;
    QProcess head;
    QString file;
    if (output == QLatin1String("full disk")) {
        small_disk = std::make_unique<fixture::SmallFileSystem>(dir_->filePath(QStringLiteral("small")), 64);
        if (!small_disk->mounted())
            QSKIP("no file system of its own can be mounted here (not root?)");
        file = dir_->filePath(QStringLiteral("small/output.txt"));
    } else if (output == QLatin1String("pipe")) {
        file = dir_->filePath(QStringLiteral("output.pipe"));
        reader = std::make_unique<PipeReader>(file);
        QVERIFY(reader->open());
    } else if (output == QLatin1String("/dev/full")) {
        file = output;
    }
    const QStringList more_arguments = to_file ? QStringList{QStringLiteral("--output-to-file=") + file} : QStringList();
    const auto shape = [&](fixture::UserProcess& process) {
        if (output == QLatin1String("head"))
            process.setStandardOutputProcess(&head);
        else if (!to_file && output == QLatin1String("/dev/full"))
            process.setStandardOutputFile(output);
    };
    std::unique_ptr<fixture::BusyLoops> loops;
    if (load == QLatin1String("loaded"))
        loops = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());

    const std::unique_ptr<fixture::ProgramProcess> program =
        start(QString::fromLatin1(kPrintsOn), Project(project), more_arguments, shape);
    QVERIFY(program);
    if (output == QLatin1String("head")) {
        head.start(QStringLiteral("head"), {QStringLiteral("-2")});
        QVERIFY(head.waitForFinished(kStartsWithinMs));
        QCOMPARE(head.readAllStandardOutput(), printed_lines(1));
    } else if (reader) {
        QVERIFY(reader->read_lines(2, kStartsWithinMs));
        QVERIFY(reader->read().startsWith(printed_lines(1)));
        reader->leave();
    }
    // The moment of the failure: the reader left, or the program tells it.
    QElapsedTimer since;
    since.start();
    const QByteArray told = program->next_error_line_with(QStringLiteral("Ошибка записи").toLocal8Bit(), kStartsWithinMs);
    if (!reader && output != QLatin1String("head"))
        since.restart();
    if (load == QLatin1String("held still"))
        program->hold_still(1000);
    const fixture::ProgramResult ended = program->wait_for_end(kEndsWithinMs);
    const qint64 ended_after_ms = since.elapsed();
    qDebug("ended %lld ms after the output failed", ended_after_ms);

    QVERIFY2(ended.finished, "the program crashed or did not end");
    QCOMPARE(ended.status, kOutputFailedStatus);
    // Ended by the failure, not by the script's end a minute and a half on.
    QVERIFY2(ended_after_ms < kEndsWithinMs, qPrintable(QString::number(ended_after_ms)));
    // Told once, with the reason.
    const QString where = to_file ? QStringLiteral("в файл ") + file : QStringLiteral("в стандартный вывод");
    QCOMPARE(write_failures_told(told + ended.standard_error),
             QStringList{QStringLiteral("Ошибка записи %1: %2").arg(where, reason)});
    check_temporary_folder(Project(project));
    // What reached the full disk is what the script printed, from its first line on, up to
    // where the disk was full.
    if (small_disk) {
        const QByteArray written = fixture::file_bytes(file);
        QVERIFY2(written.size() > 32 * 1024, qPrintable(QString::number(written.size())));
        QVERIFY(printed_lines(4000).startsWith(written));
    }
}

TAVRIN_TEST_MAIN(UnattendedEndTest)
#include "tst_unattended_end.moc"

// A project that cannot be written at the end of a run is never passed over: the end says so
// on standard error each time, also after an earlier failed write that was told once while
// the script ran, and the run ends with 74 where it would have ended with 0 (a script's
// failure or a signal keeps its own status). The tavrin executable runs a script that opens
// two terminals, runs one, closes the other and ends; the project is made unwritable
// (`chattr +i`: not even root may replace it) before or after that close. The user's Выход
// with the project unwritable, answered «Да», ends with 74 too. And New onto a nearly full
// disk, whose first bytes fit but whose devices do not: the command says «Ошибка записи в
// файл» and «Ошибка. Проект не создан», the project of before stays open and no empty file
// is left. Controls: the
// same where every write succeeds. Judged on the status, standard output and error, and the
// project on disk.

#include "framework/core/MKOApplication.h"
#include "framework/core/base/main_window.h"
#include "framework/core/device_mgr.h"
#include "tests/framework/gui/main/left_open_project.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/framework/gui/main/user_exit.h"
#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <optional>

namespace {

// Two adapters of the simulated set that work as terminals.
const char kRunning[] = "PCI#2#8";
const char kClosed[] = "PCI#2#10";

// Generous for a loaded machine built with sanitizers.
constexpr int kEndsWithinMs = 30000;

// The status the README gives a run whose project could not be written at its end.
constexpr int kProjectUnwritten = 74;

// args: the two adapters, the project, "unwritable" (else the project stays writable), when
// the project becomes unwritable ("before the close", else after it), and the end: "success",
// "failure", else a wait without end. It says "ready" before it ends.
const char kScript[] =
    "function ScriptMain(args) {\n"
    "  function numbered(name) {\n"
    "    for (var i = 0; i < Devices.ndevices(); ++i) if (Devices.get_info(i).name == name) return i;\n"
    "    return -1;\n"
    "  }\n"
    "  function make_unwritable() {\n"
    "    if (args[3] == 'unwritable' && Runtime.execute('chattr', ['+i', args[2]]) != 0) throw new Error('chattr');\n"
    "  }\n"
    "  var running = Devices.open(numbered(args[0]), 'RT');\n"
    "  var closing = Devices.open(numbered(args[1]), 'RT');\n"
    "  running.run();\n"
    "  if (args[4] == 'before the close') make_unwritable();\n"
    "  Devices.close(closing);\n"
    "  if (args[4] != 'before the close') make_unwritable();\n"
    "  Runtime.log('ready');\n"
    "  if (args[5] == 'success') return ScriptReturnValue.ExitSuccess;\n"
    "  if (args[5] == 'failure') return ScriptReturnValue.ExitFailure;\n"
    "  while (true) Runtime.wait(100);\n"
    "}\n";

bool set_immutable(const QString& file, bool immutable)
{
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {immutable ? QStringLiteral("+i") : QStringLiteral("-i"), file});
    return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}

// The file may be written and removed again once the object goes, whatever the row did.
class ImmutableLifted {
public:
    explicit ImmutableLifted(const QString& file) : file_(file) {}
    ~ImmutableLifted() { set_immutable(file_, false); }
    ImmutableLifted(const ImmutableLifted&) = delete;
    ImmutableLifted& operator=(const ImmutableLifted&) = delete;

private:
    QString file_;
};

const char kNoImmutableFiles[] = "no file can be made immutable here (chattr +i: root on ext4, xfs, btrfs)";

// Whether a file in `folder` can be made immutable here: root alone may, on a file system
// that keeps the flag.
bool immutable_files_here(const QString& folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral("probe"));
    if (!fixture::write_file(probe, "probe"))
        return false;
    const bool set = set_immutable(probe, true);
    set_immutable(probe, false);
    QFile::remove(probe);
    return set;
}

// How often `text` holds the failure of a project write: "Проект FILE не сохранен." with
// the reason on the next line.
int told_unwritten(const QByteArray& text, const QString& project, const QString& reason)
{
    const QString told = QStringLiteral("Проект %1 не сохранен.\nПричина: %2\n").arg(project, reason);
    return QString::fromLocal8Bit(text).count(told);
}

// The replacements a failed write made beside the project, left behind.
QStringList left_beside(const QString& project)
{
    const QFileInfo file(project);
    return file.dir().entryList({QStringLiteral(".%1.*").arg(file.fileName())}, QDir::Files | QDir::Hidden);
}

// A row's own folder with its project, which may be written again once the row is over.
struct Stand {
    QTemporaryDir dir;
    QString project = dir.filePath(QStringLiteral("stand.mkows"));
    ImmutableLifted lifted{project};

    // The program on every simulated adapter, on the project.
    QStringList program() const
    {
        return {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                QStringLiteral("--tempdir=") + dir.path()};
    }
};

} // namespace

class ProjectUnwrittenEndTest : public QObject {
    Q_OBJECT
private slots:
    void script_end_tells_an_unwritten_project_data();
    void script_end_tells_an_unwritten_project();
    void user_exit_with_the_project_unwritten_data();
    void user_exit_with_the_project_unwritten();
    void new_project_onto_a_full_disk_data();
    void new_project_onto_a_full_disk();
};

void ProjectUnwrittenEndTest::script_end_tells_an_unwritten_project_data()
{
    QTest::addColumn<bool>("unwritable");
    QTest::addColumn<bool>("earlier_failure"); // the script's close was written after the project became unwritable
    QTest::addColumn<QString>("end");          // as kScript takes it, or "SIGTERM"
    QTest::addColumn<int>("status");

    QTest::newRow("ExitSuccess") << true << false << "success" << kProjectUnwritten;
    QTest::newRow("ExitSuccess after a failed write") << true << true << "success" << kProjectUnwritten;
    QTest::newRow("ExitFailure after a failed write") << true << true << "failure" << 1;
    QTest::newRow("SIGTERM") << true << false << "SIGTERM" << 128 + SIGTERM;
    QTest::newRow("SIGTERM after a failed write") << true << true << "SIGTERM" << 128 + SIGTERM;
    QTest::newRow("control: ExitSuccess, written") << false << false << "success" << 0;
    QTest::newRow("control: ExitFailure, written") << false << false << "failure" << 1;
    QTest::newRow("control: SIGTERM, written") << false << false << "SIGTERM" << 128 + SIGTERM;
}

void ProjectUnwrittenEndTest::script_end_tells_an_unwritten_project()
{
    QFETCH(bool, unwritable);
    QFETCH(bool, earlier_failure);
    QFETCH(QString, end);
    QFETCH(int, status);

    const Stand stand;
    QVERIFY(stand.dir.isValid());
    if (unwritable && !immutable_files_here(stand.dir.path()))
        QSKIP(kNoImmutableFiles);
    const QString& project = stand.project;
    const QString script = stand.dir.filePath(QStringLiteral("end.js"));
    QVERIFY(fixture::write_file(script, kScript));

    QByteArray at_ready;
    fixture::ProgramResult ended;
    {
        fixture::ProgramProcess program(
            stand.program()
                + QStringList{QStringLiteral("--run-script=") + script,
                              QStringLiteral("--script-arg=") + QLatin1String(kRunning),
                              QStringLiteral("--script-arg=") + QLatin1String(kClosed),
                              QStringLiteral("--script-arg=") + project,
                              QStringLiteral("--script-arg=") + QLatin1String(unwritable ? "unwritable" : "writable"),
                              QStringLiteral("--script-arg=")
                                  + QLatin1String(earlier_failure ? "before the close" : "after the close"),
                              QStringLiteral("--script-arg=") + end},
            stand.dir.filePath(QStringLiteral("run.log")), stand.dir.path());
        QByteArray before_ready;
        for (QByteArray line = program.next_line(); !line.isEmpty() && line != "ready\n"; line = program.next_line())
            before_ready += line;
        at_ready = fixture::file_bytes(project);
        ended = end == QLatin1String("SIGTERM") ? program.end_by_signal(SIGTERM, kEndsWithinMs)
                                                : program.wait_for_end(kEndsWithinMs);
        ended.standard_output.prepend(before_ready);
    }
    QVERIFY2(ended.finished, "the program did not end");
    QVERIFY2(ended.status == status, qPrintable(QStringLiteral("status %1, standard error:\n%2")
                                                    .arg(ended.status)
                                                    .arg(QString::fromLocal8Bit(ended.standard_error))));
    const QString reason = qt_error_string(EPERM);
    // The end's failure on standard error each time; the script's close told once where the
    // script's lines go, and nothing more there.
    QCOMPARE(told_unwritten(ended.standard_error, project, reason), unwritable ? 1 : 0);
    QCOMPARE(told_unwritten(ended.standard_output, project, reason), earlier_failure ? 1 : 0);
    QVERIFY2(!ended.standard_output.contains("Exception"), ended.standard_output.constData());
    if (unwritable) {
        // The last good copy stays whole, with nothing half-written beside it.
        QCOMPARE(fixture::file_bytes(project), at_ready);
        QCOMPARE(left_beside(project), QStringList());
    } else {
        // As Выход leaves it: the running terminal runs again at the next start.
        QCOMPARE(fixture::stored_demand_state(project, QLatin1String(kRunning)), int(mko::core::dsRunning));
        QCOMPARE(fixture::stored_demand_state(project, QLatin1String(kClosed)), int(mko::core::dsReady));
    }
}

void ProjectUnwrittenEndTest::user_exit_with_the_project_unwritten_data()
{
    QTest::addColumn<bool>("unwritable");
    QTest::addColumn<int>("status");
    QTest::newRow("unwritable, «Да» to going on without it") << true << kProjectUnwritten;
    QTest::newRow("control: written") << false << 0;
}

// Файл → Выход in the program in the test's own process: a project that cannot be written is
// told in the question whether to go on without it; «Да» ends the program, with 74.
void ProjectUnwrittenEndTest::user_exit_with_the_project_unwritten()
{
    QFETCH(bool, unwritable);
    QFETCH(int, status);

    const Stand stand;
    QVERIFY(stand.dir.isValid());
    if (unwritable && !immutable_files_here(stand.dir.path()))
        QSKIP(kNoImmutableFiles);
    QStringList questions;
    const fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return true;
    });
    QStringList boxes;
    const fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    bool made_unwritable = false;
    const int ended = fixture::run_in_process(stand.program(), [&] {
        made_unwritable = unwritable && set_immutable(stand.project, true);
        fixture::end_by_user(QStringLiteral("menu"), *static_cast<QMainWindow*>(mko::core::main_window()));
    });
    QCOMPARE(made_unwritable, unwritable);
    QCOMPARE(ended, status);
    QCOMPARE(boxes, QStringList());
    if (unwritable) {
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QStringLiteral("Проект %1 не сохранен.\nПричина: %2")
                                           .arg(stand.project, qt_error_string(EPERM))),
                 qPrintable(questions[0]));
        QVERIFY(questions[0].endsWith(QStringLiteral("Продолжить без сохранения?")));
    } else {
        QCOMPARE(questions, QStringList());
    }
}

void ProjectUnwrittenEndTest::new_project_onto_a_full_disk_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("a nearly full disk") << true;
    QTest::newRow("control: room enough") << false;
}

// Файл → Новый проект into a folder on a file system of two pages, one of them taken: the new
// project's first bytes fit, the devices written into it do not. The command says it failed
// and never that the project was created; the project of before stays open, and the empty
// file the command made goes.
void ProjectUnwrittenEndTest::new_project_onto_a_full_disk()
{
    QFETCH(bool, full);

    const Stand stand;
    QVERIFY(stand.dir.isValid());
    const QString disk = stand.dir.filePath(QStringLiteral("disk"));
    std::optional<fixture::SmallFileSystem> small;
    if (full) {
        constexpr int kPage = 4096;
        small.emplace(disk, 2 * kPage / 1024);
        if (!small->mounted())
            QSKIP("no file system of its own can be mounted here (not root?)");
        QVERIFY(fixture::write_file(QDir(disk).filePath(QStringLiteral("taken")), QByteArray(kPage, 'x')));
    } else {
        QVERIFY(QDir().mkpath(disk));
    }
    const QString& project = stand.project;
    const QString created = QDir(disk).filePath(QStringLiteral("new.mkows"));
    const fixture::ScopedSaveFileDialog answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return created; });
    QStringList questions;
    const fixture::ScopedQuestion no([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return false;
    });
    QStringList boxes;
    const fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    QString shown;
    QString open_after;
    QString title_after;
    const int status = fixture::run_in_process(stand.program(), [&] {
        auto* window = static_cast<QMainWindow*>(mko::core::main_window());
        window->findChild<QAction*>(QStringLiteral("newAct_"))->trigger();
        shown = window->statusBar()->currentMessage();
        open_after = mko::core::MKOApplication::instance()->project_file();
        title_after = window->windowTitle();
    });
    QCOMPARE(status, 0);
    QCOMPARE(questions, QStringList());
    if (full) {
        QCOMPARE(boxes, QStringList{QStringLiteral("Ошибка записи в файл %1\nПричина: %2")
                                        .arg(created, qt_error_string(ENOSPC))});
        QCOMPARE(shown, QStringLiteral("Ошибка. Проект не создан"));
        QCOMPARE(open_after, project);
        QVERIFY2(title_after.startsWith(QStringLiteral("stand - ")), qPrintable(title_after));
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("taken")});
        // The project of before holds the devices, written by the run's end.
        QCOMPARE(fixture::stored_demand_state(project, QLatin1String(kRunning)), int(mko::core::dsReady));
    } else {
        QCOMPARE(boxes, QStringList());
        QCOMPARE(shown, QStringLiteral("Проект создан"));
        QCOMPARE(open_after, created);
        QVERIFY2(title_after.startsWith(QStringLiteral("new - ")), qPrintable(title_after));
        QCOMPARE(fixture::stored_demand_state(created, QLatin1String(kRunning)), int(mko::core::dsReady));
    }
}

TAVRIN_TEST_MAIN(ProjectUnwrittenEndTest)
#include "tst_project_unwritten_end.moc"

// A project whose folder takes no new file beside it (the folder made immutable, or of mode
// 0555 for its user) is written over its old bytes, and only once the whole new text has
// room on its disk: a full disk, or one with less room than the project grew, leaves the
// project byte for byte as the last write that succeeded left it, well-formed, and the
// failure is told with the system's reason. With room enough it is written in place, whole.
// Each on a disk of its own: a tmpfs, which reserves room ahead, and an ext2 image, which
// reserves none and is grown with zeros first. Judged on the bytes on disk (and the file's
// inode: never replaced), the status and what is told: the real program run with a script
// that opens controllers (the project grows by some 10 KB), and the program with its window
// for Save, «Имена», Выход and Open of another project.

#include "framework/core/MKOApplication.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/io/locked_file.h"
#include "tests/framework/gui/main/names_dialog.h"
#include "tests/framework/gui/main/program_in_process.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/framework/gui/main/ready_adapters.h"
#include "tests/framework/gui/main/user_exit.h"
#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cerrno>
#include <csignal>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kEndsWithinMs = 60000;
constexpr int kProjectUnwritten = 74;
// The disk of each row; the project takes some 21 KB of it at most.
constexpr int kDiskKib = 256;
// What a disk with less room than the project grew keeps free: a page of tmpfs, four blocks
// of the ext2 image. The controllers the script opens grow the project by more than twice that.
constexpr int kRoomLeft = 4096;

// Opens args[1] controllers, says "ready", then ends with ExitSuccess, or waits for its end
// when args[0] is "wait". The end writes them into the project.
const char kScript[] =
    "function ScriptMain(args) {\n"
    "  var opened = 0;\n"
    "  for (var i = 0; i < Devices.ndevices() && opened < Number(args[1]); ++i) {\n"
    "    var info = Devices.get_info(i);\n"
    "    if (info.state == 2 && (info.modes & 1)) { Devices.open(i, 'BC'); ++opened; }\n"
    "  }\n"
    "  if (opened != Number(args[1])) throw new Error('only ' + opened + ' controllers');\n"
    "  Runtime.log('ready');\n"
    "  if (args[0] == 'wait') while (true) Runtime.wait(100);\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

bool ran(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool set_immutable(const QString& path, bool immutable)
{
    return ran(QStringLiteral("chattr"), {immutable ? QStringLiteral("+i") : QStringLiteral("-i"), path});
}

ino_t inode_of(const QString& file)
{
    struct stat status {};
    return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_ino : 0;
}

// Whether Qt's own XML reader reads the text to its end without an error.
bool well_formed(const QByteArray& text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError() && !text.isEmpty();
}

// Fills the disk of `folder` with a file of its own until the disk takes no more, then gives
// back `room` bytes of it.
bool fill_disk(const QString& folder, qint64 room)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Written until a write is refused: one that got part of the way is no refusal yet.
    const QByteArray block(1024, 'f');
    while (filler.write(block) > 0) {
    }
    if (filler.error() == QFileDevice::NoError)
        return false;
    return room == 0 || filler.resize(qMax<qint64>(0, filler.size() - room));
}

// The file's bytes read as other programs read a project: under its shared lock, which
// waits for a write of the program to end.
QByteArray locked_bytes(const QString& file)
{
    LockedFile locked(file);
    if (!locked.open(QIODevice::ReadOnly) || !locked.lock(LockedFile::ReadLock, true))
        return QByteArray();
    return locked.readAll();
}

// How often `text` holds the failure of a project write with `reason`.
int told_unwritten(const QByteArray& text, const QString& project, const QString& reason)
{
    return QString::fromLocal8Bit(text).count(
        QStringLiteral("Проект %1 не сохранен.\nПричина: %2\n").arg(project, reason));
}

const QString kNoSpace = qt_error_string(ENOSPC);

// A row's folder under /tmp, which the user "nobody" may reach: a home for the program with
// its settings and log, and the disk of its own with the project's folder.
struct Stand {
    QTemporaryDir dir{QStringLiteral("/tmp/tavrin-in-place-XXXXXX")};
    QString home = dir.filePath(QStringLiteral("home"));
    QString disk = dir.filePath(QStringLiteral("disk"));
    QString folder = QDir(disk).filePath(QStringLiteral("projects"));
    QString project = QDir(folder).filePath(QStringLiteral("stand.mkows"));
    std::optional<fixture::SmallFileSystem> small;

    // The disk mounted (false where this machine gives none), the project's folder on it.
    bool mount(fixture::SmallFileSystem::Kind kind)
    {
        if (!dir.isValid() || !QFile::setPermissions(dir.path(), QFile::Permissions(0x7755)) || !QDir().mkpath(home)
            || !QFile::setPermissions(home, QFile::Permissions(0x7777)))
            return false;
        small.emplace(disk, kDiskKib, kind);
        return small->mounted() && QDir().mkpath(folder);
    }
    // The environment of a program run as `uid`, its settings in the home.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment;
        for (const char* variable : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(variable), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(home).filePath(QStringLiteral("runtime")));
        return environment;
    }
    ~Stand()
    {
        set_immutable(folder, false);
        QFile::setPermissions(folder, QFile::Permissions(0x7755));
    }
};

} // namespace

class ProjectWrittenInPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void script_end_in_an_unwritable_folder_data();
    void script_end_in_an_unwritable_folder();
    void window_commands_on_a_full_disk_data();
    void window_commands_on_a_full_disk();

private:
    // A project the program wrote on every simulated adapter, all of them closed.
    QByteArray written_;
};

void ProjectWrittenInPlaceTest::initTestCase()
{
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("written.mkows"));
    const QString script = dir.filePath(QStringLiteral("nothing.js"));
    QVERIFY(fixture::write_file(script, "function ScriptMain(args) { return ScriptReturnValue.ExitSuccess; }\n"));
    const fixture::ProgramResult run =
        fixture::ProgramProcess({QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + project,
                                 QStringLiteral("--tempdir=") + dir.path(), QStringLiteral("--run-script=") + script},
                                dir.filePath(QStringLiteral("run.log")), dir.path())
            .wait_for_end(kEndsWithinMs);
    QCOMPARE(run.status, 0);
    written_ = fixture::file_bytes(project);
    QVERIFY(well_formed(written_));
}

void ProjectWrittenInPlaceTest::script_end_in_an_unwritable_folder_data()
{
    QTest::addColumn<int>("disk"); // fixture::SmallFileSystem::Kind
    QTest::addColumn<bool>("as_user"); // the folder of mode 0555 for its user, else immutable
    QTest::addColumn<int>("room");     // -1 room enough, else the bytes the disk keeps free
    QTest::addColumn<QString>("end");  // "ExitSuccess" or "SIGTERM"
    QTest::addColumn<int>("controllers");

    for (const auto& [disk, disk_name] : {std::pair{int(fixture::SmallFileSystem::tmpfs), "tmpfs"},
                                          std::pair{int(fixture::SmallFileSystem::ext2), "ext2"}}) {
        for (const bool as_user : {false, true}) {
            const QString folder = as_user ? QStringLiteral("mode 0555, its user") : QStringLiteral("immutable");
            const auto row = [&](const char* room_name, int room, const char* end) {
                QTest::addRow("%s, %s, %s, %s", disk_name, qPrintable(folder), room_name, end)
                    << disk << as_user << room << QString::fromLatin1(end) << 4;
            };
            row("full", 0, "ExitSuccess");
            row("less room than it grew", kRoomLeft, "ExitSuccess");
            row("less room than it grew", kRoomLeft, "SIGTERM");
            row("control: room enough", -1, "ExitSuccess");
        }
    }
    // The new text shorter than the buffer of Qt's file, and a block of room: the disk takes a
    // part of it, and a flush of the rest hid the system's reason.
    QTest::newRow("ext2, immutable, one block free, one controller")
        << int(fixture::SmallFileSystem::ext2) << false << 1024 << "ExitSuccess" << 1;
}

void ProjectWrittenInPlaceTest::script_end_in_an_unwritable_folder()
{
    QFETCH(int, disk);
    QFETCH(bool, as_user);
    QFETCH(int, room);
    QFETCH(QString, end);
    QFETCH(int, controllers);
    const bool enough = room < 0;

    Stand stand;
    if (!stand.mount(fixture::SmallFileSystem::Kind(disk)))
        QSKIP("no file system of its own can be mounted here (not root, or no loop device)");
    QVERIFY(fixture::write_file(stand.project, written_));
    const QString script = QDir(stand.home).filePath(QStringLiteral("controllers.js"));
    QVERIFY(fixture::write_file(script, kScript));
    if (as_user) {
        for (const QString& path : {stand.project, stand.folder})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(stand.folder).constData(), 0555), 0);
    } else if (!set_immutable(stand.folder, true)) {
        QSKIP("no folder can be made immutable here (chattr +i: root)");
    }
    if (!enough)
        QVERIFY(fill_disk(stand.disk, room));
    const ino_t inode = inode_of(stand.project);

    QByteArray at_ready;
    fixture::ProgramResult ended;
    {
        fixture::ProgramProcess program(
            {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + stand.project,
             QStringLiteral("--tempdir=") + stand.home, QStringLiteral("--run-script=") + script,
             QStringLiteral("--script-arg=") + (end == QLatin1String("SIGTERM") ? QStringLiteral("wait") : end),
             QStringLiteral("--script-arg=%1").arg(controllers)},
            QDir(stand.home).filePath(QStringLiteral("run.log")), stand.home, stand.environment(),
            as_user ? kNobody : 0);
        QByteArray before_ready;
        for (QByteArray line = program.next_line(kEndsWithinMs); !line.isEmpty() && line != "ready\n";
             line = program.next_line(kEndsWithinMs))
            before_ready += line;
        at_ready = locked_bytes(stand.project);
        ended = end == QLatin1String("SIGTERM") ? program.end_by_signal(SIGTERM, kEndsWithinMs)
                                                : program.wait_for_end(kEndsWithinMs);
        ended.standard_output.prepend(before_ready);
    }
    if (ended.status == fixture::kNoUser)
        QSKIP("root may not become an ordinary user here");
    const QString told = QString::fromLocal8Bit(ended.standard_output + ended.standard_error);
    QVERIFY2(ended.finished, qPrintable(told));
    const int status = end == QLatin1String("SIGTERM") ? 128 + SIGTERM : enough ? 0 : kProjectUnwritten;
    QVERIFY2(ended.status == status, qPrintable(QStringLiteral("status %1:\n%2").arg(ended.status).arg(told)));
    // The end's failure on standard error, with the system's own reason (the script's opens
    // write nothing: the end writes its devices).
    QCOMPARE(told_unwritten(ended.standard_error, stand.project, kNoSpace), enough ? 0 : 1);
    QVERIFY2(!told.contains(QStringLiteral("Неизвестная ошибка")) && !told.contains(QStringLiteral("Unknown error")),
             qPrintable(told));

    const QByteArray on_disk = fixture::file_bytes(stand.project);
    QCOMPARE(inode_of(stand.project), inode); // written where it stands: no new file was made
    QCOMPARE(QDir(stand.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("stand.mkows")});
    QVERIFY(well_formed(at_ready));
    if (enough) {
        QVERIFY(well_formed(on_disk));
        QCOMPARE(on_disk.count("<CONFIGURATION "), 4);
        QVERIFY2(on_disk.size() > written_.size() + 2 * kRoomLeft,
                 qPrintable(QStringLiteral("the project grew from %1 to %2 bytes only")
                                .arg(written_.size())
                                .arg(on_disk.size())));
    } else {
        // The last write that succeeded (the start's, which took no more room) stands whole.
        QCOMPARE(on_disk, at_ready);
        QCOMPARE(at_ready.count("<CONFIGURATION "), 0);
    }
}

void ProjectWrittenInPlaceTest::window_commands_on_a_full_disk_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("full");
    for (const char* command : {"Сохранить", "Имена", "Выход, «Да»", "Открыть другой проект"})
        QTest::addRow("%s, full disk", command) << QString::fromUtf8(command) << true;
    QTest::addRow("control: Сохранить, room enough") << QStringLiteral("Сохранить") << false;
    QTest::addRow("control: Открыть другой проект, room enough") << QStringLiteral("Открыть другой проект") << false;
}

// The program with its window on a project in an immutable folder of a disk that is made
// full once the program runs: the controllers opened in their windows cannot be stored (told
// once), then the command. Every failure is told with the system's reason; the project on
// disk stays as the start wrote it. The project opened after one whose write failed has its
// own first failure told.
void ProjectWrittenInPlaceTest::window_commands_on_a_full_disk()
{
    QFETCH(QString, command);
    QFETCH(bool, full);

    // Blocks of 1 KiB: the room the project's last block has free is less than a
    // configuration takes.
    Stand stand;
    if (!stand.mount(fixture::SmallFileSystem::ext2))
        QSKIP("no file system of its own can be mounted here (not root, or no loop device)");
    QVERIFY(fixture::write_file(stand.project, written_));
    // An empty project: its opening writes every adapter into it, which takes more room.
    const QString other = QDir(stand.folder).filePath(QStringLiteral("other.mkows"));
    QVERIFY(fixture::write_used_project(other));
    const QByteArray other_before = fixture::file_bytes(other);

    QStringList boxes;
    const fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    QStringList questions;
    const fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return true;
    });
    const fixture::ScopedOpenFileDialog open_answer(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return other; });

    bool prepared = false;
    bool opened = false;
    QByteArray at_command;
    QByteArray after_command;
    QString shown;
    QString open_after;
    bool typed = false;
    ino_t inode = 0;
    const int status = fixture::run_in_process(
        {QStringLiteral("--sim=only"), QStringLiteral("--workspace=") + stand.project,
         QStringLiteral("--tempdir=") + stand.home},
        [&] {
            auto* window = static_cast<MainWindow*>(mko::core::main_window());
            prepared = set_immutable(stand.folder, true) && (!full || fill_disk(stand.disk, 0));
            inode = inode_of(stand.project);
            // Three controllers: the project grows by more pages than its last one has free.
            opened = prepared;
            for (int i = 0; i < 3 && opened; ++i)
                opened = fixture::open_in_window(*window, fixture::ready_adapter(1), 1);
            if (!opened)
                return;
            at_command = fixture::file_bytes(stand.project);
            if (command == QStringLiteral("Сохранить")) {
                window->findChild<QAction*>(QStringLiteral("saveAct_"))->trigger();
            } else if (command == QStringLiteral("Имена")) {
                fixture::type_names_when_asked(QStringLiteral("Стенд «Б»"), QStringLiteral("Опрос"), &typed);
                window->deviceTree()->devname_action()->trigger();
            } else if (command == QStringLiteral("Открыть другой проект")) {
                window->findChild<QAction*>(QStringLiteral("openAct_"))->trigger();
            } else {
                fixture::end_by_user(QStringLiteral("menu"), *window);
                return;
            }
            after_command = fixture::file_bytes(stand.project);
            shown = window->statusBar()->currentMessage();
            open_after = mko::core::MKOApplication::instance()->project_file();
        });
    set_immutable(stand.folder, false);
    QVERIFY(prepared);
    QVERIFY(opened);
    const QString reason = QStringLiteral("Причина: %1").arg(kNoSpace);
    const QString unwritten = QStringLiteral("Проект %1 не сохранен.\n%2").arg(stand.project, reason);
    const QStringList told = boxes + questions;
    QVERIFY2(!told.join(QLatin1Char('\n')).contains(QStringLiteral("Неизвестная ошибка")), qPrintable(told.join('\n')));
    QCOMPARE(inode_of(stand.project), inode);
    // The project on disk is whole whatever came: the last text that had room (the program's
    // end may write one that takes no more room than the file has).
    const QByteArray on_disk = fixture::file_bytes(stand.project);
    QVERIFY(well_formed(on_disk));
    if (command == QStringLiteral("Выход, «Да»"))
        after_command = on_disk;
    // The controllers' records took no new page; their configurations are written by the
    // command, and take more room than the disk has.
    QVERIFY(well_formed(at_command));
    QCOMPARE(at_command.count("<CONFIGURATION "), 0);
    if (full)
        QCOMPARE(after_command, at_command);
    else
        QVERIFY(well_formed(after_command));

    // The end of the program, when it cannot write the project either.
    const int ended = full ? kProjectUnwritten : 0;
    if (command == QStringLiteral("Сохранить")) {
        QCOMPARE(status, ended);
        QCOMPARE(questions, QStringList());
        if (full) {
            QCOMPARE(boxes, QStringList{QStringLiteral("Ошибка записи в файл %1\n%2").arg(stand.project, reason)});
            QCOMPARE(shown, QStringLiteral("Ошибка. Проект не сохранен"));
        } else {
            QCOMPARE(boxes, QStringList());
            QCOMPARE(shown, QStringLiteral("Проект сохранен"));
            QCOMPARE(after_command.count("<CONFIGURATION "), 3);
        }
    } else if (command == QStringLiteral("Имена")) {
        QCOMPARE(status, ended);
        QVERIFY(typed);
        // The rename writes the configuration at once: the first failure, told once.
        QCOMPARE(boxes, QStringList{unwritten});
        QVERIFY(!after_command.contains("Опрос"));
    } else if (command == QStringLiteral("Выход, «Да»")) {
        QCOMPARE(status, kProjectUnwritten);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(unwritten), qPrintable(questions[0]));
        QCOMPARE(boxes, QStringList());
    } else {
        QCOMPARE(status, ended);
        QCOMPARE(open_after, other);
        const QByteArray other_on_disk = fixture::file_bytes(other);
        if (full) {
            // Left with «Да» to going on without it; the project opened has its own first
            // failure told, though the one left had its failure told already.
            QCOMPARE(questions.size(), 1);
            QVERIFY2(questions[0].contains(unwritten), qPrintable(questions[0]));
            QCOMPARE(boxes, QStringList{QStringLiteral("Проект %1 не сохранен.\n%2").arg(other, reason)});
            QCOMPARE(other_on_disk, other_before);
        } else {
            QCOMPARE(questions, QStringList());
            QCOMPARE(boxes, QStringList());
            QVERIFY(well_formed(other_on_disk));
            QVERIFY(other_on_disk.size() > other_before.size());
        }
    }
}

TAVRIN_TEST_MAIN(ProjectWrittenInPlaceTest)
#include "tst_project_written_in_place.moc"

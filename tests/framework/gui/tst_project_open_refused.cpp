// Файл → Открыть проект… with a file that cannot become the project, through the real main
// window with a bus controller, a remote terminal and a monitor running in their windows and
// a tester open, on the emulated bus with its real clock: the devices go on as they were, the
// project file is not written, and the box names the file and says why. A file another
// program holds is offered as a copy while the project is still whole; only the copy gives
// it up.

#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/gui/busy_project_question.h"
#include "framework/gui/ws_clone_dlg.h"
#include "framework/io/project/workspace.h"
#include "tests/framework/gui/running_devices.h"
#include "tests/support/files.h"
#include "tests/support/other_program.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <cerrno>

using namespace mko::core;
using fixture::BusWork;
using fixture::Seen;
using fixture::seen;

namespace {

// 4,096 bytes of a fixed pseudo-random sequence.
QByteArray random_bytes()
{
    QByteArray bytes;
    quint32 x = 2463534242u;
    for (int i = 0; i < 4096; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.append(char(x));
    }
    return bytes;
}

// How much of a real project a cut-short copy keeps (a project of these devices is larger).
constexpr int kCutShortBytes = 20000;

// The number of the last line of `bytes`, as an editor counts them.
int last_line(const QByteArray& bytes)
{
    return bytes.count('\n') + 1;
}

struct Box {
    QString title;
    QString text;
};

} // namespace

class ProjectOpenRefusedTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        vx3emu_reset_library();
        set_cash_option(CashOption::automatic);
    }
    void unopenable_file_leaves_the_devices_running_data();
    void unopenable_file_leaves_the_devices_running();
    void busy_file_copied_gives_up_the_devices_first();
};

void ProjectOpenRefusedTest::unopenable_file_leaves_the_devices_running_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");   // the Part's text of the box, before the file
    QTest::addColumn<QString>("reason"); // after "Причина: "; empty: no box

    const QString not_a_project = QStringLiteral("не является файлом проекта");
    QTest::newRow("random bytes") << "random" << "Неверный формат файла" << not_a_project;
    QTest::newRow("damaged") << "damaged" << "Неверный формат файла"
                             << "файл проекта поврежден: обрывается в строке 1";
    // A project of these devices, saved, and the first part of it: told apart from a file
    // that is no project, with its last line (%1).
    QTest::newRow("cut short") << "cut short" << "Неверный формат файла"
                               << "файл проекта поврежден: обрывается в строке %1";
    QTest::newRow("read-only") << "read-only" << "Ошибка чтения файла" << "файл доступен только для чтения";
    QTest::newRow("missing") << "missing" << "Ошибка чтения файла" << qt_error_string(ENOENT);
    QTest::newRow("a folder") << "folder" << "Ошибка чтения файла" << qt_error_string(EISDIR);
    // The question offers the return to the project, which is still whole.
    QTest::newRow("held by another program, back") << "busy" << QString() << QString();
}

void ProjectOpenRefusedTest::unopenable_file_leaves_the_devices_running()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, reason);

    fixture::start_simulated_bus(fixture::BusClock::real);
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    QTemporaryDir dir;
    QStringList questions;
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return true;
    });
    QList<Box> boxes;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString& title, const QString& shown) {
        boxes << Box{title, shown};
    });
    MainWindow window;
    const QList<DeviceInfo*> records = fixture::open_running_devices(window, project, dir.path());
    QCOMPARE(records.size(), 4);
    for (int i = 0; i < 3; ++i)
        QVERIFY(records[i]->is_running());
    const BusWork started = BusWork::now();
    QTRY_VERIFY_WITH_TIMEOUT(BusWork::now().beyond(started), 10000);

    const QString file = dir.filePath(QStringLiteral("chosen.mkows"));
    const QByteArray valid_project = "<TAVRIN_WORKSPACE/>\n";
    std::unique_ptr<fixture::OtherProgram> holder;
    if (kind == QLatin1String("random")) {
        QVERIFY(fixture::write_file(file, random_bytes()));
    } else if (kind == QLatin1String("damaged")) {
        QVERIFY(fixture::write_file(file, "<TAVRIN_WORKSPACE><devices>"));
    } else if (kind == QLatin1String("cut short")) {
        QVERIFY(project.application().save_workspace());
        const QByteArray whole = fixture::file_bytes(project.file());
        QVERIFY(whole.size() > kCutShortBytes);
        const QByteArray cut = whole.left(kCutShortBytes);
        QVERIFY(fixture::write_file(file, cut));
        reason = reason.arg(last_line(cut));
    } else if (kind == QLatin1String("read-only")) {
        // Marked read-only for everybody: refused also for root, who could write it.
        QVERIFY(fixture::write_file(file, valid_project));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == QLatin1String("busy")) {
        QVERIFY(fixture::write_file(file, valid_project));
        holder = std::make_unique<fixture::OtherProgram>(QStringLiteral(PROJECT_HOLDER), QStringList{file});
        QCOMPARE(holder->answer(), QStringLiteral("0"));
    }
    const QByteArray chosen_before = fixture::file_bytes(file);
    QStringList offered;
    const BusyProjectQuestion previous_question =
        set_busy_project_question([&](const QString& busy, const QString& copy, const QString& back, QWidget*) {
            offered << busy << copy << back;
            return int(WSCloneDlg::chReturn);
        });
    fixture::ScopedOpenFileDialog choose(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return file; });

    QVERIFY(project.application().save_workspace());
    const QByteArray project_before = fixture::file_bytes(project.file());
    QList<Seen> before;
    for (DeviceInfo* record : records)
        before << seen(record);
    const BusWork work_before = BusWork::now();

    window.findChild<QAction*>(QStringLiteral("openAct_"))->trigger();
    set_busy_project_question(previous_question);

    // Nothing of the project was given up: no question about the running devices, every
    // device as it was, and on the bus the controller still sends, the terminal answers and
    // the monitor records.
    QCOMPARE(questions, QStringList());
    for (int i = 0; i < records.size(); ++i)
        QVERIFY2(seen(records[i]) == before[i], qPrintable(QString::number(i)));
    QTRY_VERIFY_WITH_TIMEOUT(BusWork::now().beyond(work_before), 10000);
    QCOMPARE(project.application().project_file(), project.file());
    QCOMPARE(fixture::file_bytes(project.file()), project_before);
    QCOMPARE(fixture::file_bytes(file), chosen_before);
    QCOMPARE(QFile::exists(file), kind != QLatin1String("missing")); // never created

    if (kind == QLatin1String("busy")) {
        QCOMPARE(offered, QStringList({file, dir.filePath(QStringLiteral("chosen.1.mkows")), project.file()}));
        QCOMPARE(boxes.size(), 0);
    } else {
        QCOMPARE(offered, QStringList());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, to_qstring(app_display_name()));
        QCOMPARE(boxes[0].text, text + QLatin1Char(' ') + file + QStringLiteral("\nПричина: ") + reason);
    }
    for (DeviceInfo* record : records)
        record->commands()->switch_off_command()->exec();
}

// The copy of a file another program holds replaces the project: the running devices are
// asked about and switched off before it opens, as for any other project.
void ProjectOpenRefusedTest::busy_file_copied_gives_up_the_devices_first()
{
    fixture::start_simulated_bus(fixture::BusClock::real);
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    QTemporaryDir dir;
    QStringList questions;
    fixture::ScopedQuestion yes([&](QWidget*, const QString&, const QString& question) {
        questions << question;
        return true;
    });
    QStringList boxes;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& shown) {
        // A loaded machine may hold a device's reader up until it loses messages, which the
        // device tells as it stops.
        if (!shown.startsWith(QStringLiteral("Число проходов кадра, пропущенных"))
            && !shown.startsWith(QStringLiteral("Число переполнений стека адаптера")))
            boxes << shown;
    });
    MainWindow window;
    const QList<DeviceInfo*> records = fixture::open_running_devices(window, project, dir.path());
    QCOMPARE(records.size(), 4);

    const QString file = dir.filePath(QStringLiteral("stand.mkows"));
    {
        mko::io::Workspace written;
        QCOMPARE(written.open(file, true), 0);
        QVERIFY(written.save());
    }
    fixture::OtherProgram holder(QStringLiteral(PROJECT_HOLDER), {file});
    QCOMPARE(holder.answer(), QStringLiteral("0"));
    QStringList asked;
    const BusyProjectQuestion previous_question =
        set_busy_project_question([&](const QString&, const QString&, const QString&, QWidget*) {
            // Asked while the devices still run.
            asked << QString::number(int(records[0]->is_running()));
            return int(WSCloneDlg::chClone);
        });
    fixture::ScopedOpenFileDialog choose(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) { return file; });

    window.findChild<QAction*>(QStringLiteral("openAct_"))->trigger();
    set_busy_project_question(previous_question);

    QCOMPARE(asked, QStringList({QStringLiteral("1")}));
    QCOMPARE(questions, QStringList({QStringLiteral("Имеются работающие устройства,\nвы уверены, что хотите "
                                                    "закрыть текущий проект ?")}));
    QCOMPARE(boxes.join(QLatin1Char('|')), QString());
    const QString copy = dir.filePath(QStringLiteral("stand.1.mkows"));
    QCOMPARE(project.application().project_file(), copy);
    DeviceMgr& manager = *project.application().device_mgr();
    for (int i = 0; i < manager.device_count(); ++i)
        QVERIFY(!manager.device_at(i)->control());
    for (QMdiSubWindow* shown : window.workspace()->subWindowList())
        QVERIFY(!shown->isVisible());
    // The old project remembers the devices as they were, for its next autostart.
    mko::io::Workspace old;
    QCOMPARE(old.open(project.file(), false), 0);
    int running = 0;
    for (const auto& stored : old.read_devices())
        running += static_cast<DeviceInfo&>(*stored).demand_state() == dsRunning ? 1 : 0;
    QCOMPARE(running, 3);
}

TAVRIN_TEST_MAIN(ProjectOpenRefusedTest)
#include "tst_project_open_refused.moc"

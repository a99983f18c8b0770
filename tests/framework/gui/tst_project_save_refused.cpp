// Файл → Сохранить проект как… and Файл → Создать проект… onto a file the project cannot be
// written into, through the real main window with a bus controller, a remote terminal and a
// monitor running in their windows and a tester open, on the emulated bus with its real
// clock: refused before the running devices are asked about, the devices go on as they
// were, the project file is not written, and the box names the file and the reason. A file
// that fails only as it is written (its folder removed meanwhile) is met once the devices
// are switched off: the project stays under its name and the box says they were. A device
// that does not switch off abandons these commands and Открыть before anything is written.

#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/extAPI/devices.h"
#include "tests/framework/gui/fake_module.h"
#include "tests/framework/gui/running_devices.h"
#include "tests/support/files.h"
#include "tests/support/loss_reports.h"
#include "tests/support/other_program.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <memory>

using namespace mko::core;
using fixture::BusWork;
using fixture::Seen;
using fixture::seen;

namespace {

const QString kRunningQuestion =
    QStringLiteral("Имеются работающие устройства,\nвы уверены, что хотите закрыть текущий проект ?");

struct Box {
    QString title;
    QString text;
};

// The status a refused command leaves: the project not saved, or not created.
QString failure_status(const QString& command)
{
    return command == QLatin1String("newAct_") ? QStringLiteral("Ошибка. Проект не создан")
                                               : QStringLiteral("Ошибка. Проект не сохранен");
}

// A main window with the running devices of an open project, the bus working, and every
// question, box and save dialog answered and recorded.
struct Bench {
    fixture::OpenProject project;
    QTemporaryDir dir;
    QStringList questions;
    QList<Box> boxes;
    QString chosen;                               // what the save dialog answers
    std::function<void()> on_question = [] {};    // done when a question is asked
    fixture::ScopedQuestion yes{[this](QWidget*, const QString&, const QString& question) {
        questions << question;
        on_question();
        return true;
    }};
    fixture::ScopedCriticalBox box{
        [this](QWidget*, const QString& title, const QString& shown) { boxes << Box{title, shown}; }};
    fixture::ScopedSaveFileDialog choose{
        [this](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) {
            return chosen;
        }};
    fixture::ScopedOpenFileDialog choose_to_open{
        [this](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) {
            return chosen;
        }};
    std::unique_ptr<MainWindow> window;
    QList<DeviceInfo*> records;

    // The devices running, the bus working; false when they could not be brought so far.
    bool start()
    {
        if (!project.is_open() || !project.application().init())
            return false;
        window = std::make_unique<MainWindow>();
        records = fixture::open_running_devices(*window, project, dir.path());
        if (records.size() != 4)
            return false;
        const BusWork started = BusWork::now();
        return QTest::qWaitFor([&] { return BusWork::now().beyond(started); }, 10000);
    }
    void trigger(const QString& command)
    {
        window->findChild<QAction*>(command)->trigger();
    }
    QString title() const { return window->windowTitle(); }
    // The boxes' texts besides what a device switched off while the machine is loaded
    // reports of its trace.
    QStringList told() const
    {
        QStringList texts;
        for (const Box& shown : boxes)
            texts << shown.text;
        return fixture::besides_loss_reports(texts);
    }
    QList<Seen> devices_seen() const
    {
        QList<Seen> now;
        for (DeviceInfo* record : records)
            now << seen(record);
        return now;
    }
    ~Bench()
    {
        // The project's devices now: a command that went through has bound them afresh.
        DeviceMgr& devices = *project.application().device_mgr();
        for (int i = 0; i < devices.device_count(); ++i)
            if (devices.device_at(i)->control())
                devices.device_at(i)->commands()->switch_off_command()->exec();
    }
};

} // namespace

class ProjectSaveRefusedTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        vx3emu_reset_library();
        set_cash_option(CashOption::automatic);
    }
    void refused_file_leaves_the_devices_running_data();
    void refused_file_leaves_the_devices_running();
    void failed_write_after_the_switch_off_keeps_the_project_data();
    void failed_write_after_the_switch_off_keeps_the_project();
    void device_that_stays_open_abandons_the_command_data();
    void device_that_stays_open_abandons_the_command();
};

void ProjectSaveRefusedTest::refused_file_leaves_the_devices_running_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // after "Причина: "

    const QString busy = QStringLiteral("проект открыт другой программой");
    const QString read_only_folder = QStringLiteral("папка доступна только для чтения");
    for (const char* command : {"saveAsAct_", "newAct_"}) {
        const QString name = QLatin1String(command) == QLatin1String("newAct_") ? QStringLiteral("new project, ")
                                                                                : QStringLiteral("save as, ");
        QTest::newRow(qPrintable(name + QStringLiteral("held by another program"))) << command << "busy" << busy;
        QTest::newRow(qPrintable(name + QStringLiteral("in a read-only folder")))
            << command << "read-only folder" << read_only_folder;
        QTest::newRow(qPrintable(name + QStringLiteral("a folder's name")))
            << command << "folder" << qt_error_string(EISDIR);
        QTest::newRow(qPrintable(name + QStringLiteral("a read-only file")))
            << command << "read-only file" << QStringLiteral("файл доступен только для чтения");
    }
    // A new project would wipe out the open one.
    QTest::newRow("new project, the open project's file")
        << "newAct_" << "own" << QStringLiteral("это файл открытого проекта");
}

void ProjectSaveRefusedTest::refused_file_leaves_the_devices_running()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    fixture::start_simulated_bus(fixture::BusClock::real);
    Bench bench;
    QVERIFY(bench.start());

    QString& file = bench.chosen;
    file = bench.dir.filePath(QStringLiteral("chosen.mkows"));
    const QByteArray a_project = "<TAVRIN_WORKSPACE/>\n";
    std::unique_ptr<fixture::OtherProgram> holder;
    if (kind == QLatin1String("busy")) {
        QVERIFY(fixture::write_file(file, a_project));
        holder = std::make_unique<fixture::OtherProgram>(QStringLiteral(PROJECT_HOLDER), QStringList{file});
        QCOMPARE(holder->answer(), QStringLiteral("0"));
    } else if (kind == QLatin1String("read-only folder")) {
        // Marked read-only for everybody: refused also for root, whom the system lets write.
        const QString folder = bench.dir.filePath(QStringLiteral("kept"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        file = QDir(folder).filePath(QStringLiteral("chosen.mkows"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == QLatin1String("read-only file")) {
        QVERIFY(fixture::write_file(file, a_project));
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == QLatin1String("own")) {
        file = bench.project.file();
    }
    const bool existed = QFileInfo::exists(file);

    QVERIFY(bench.project.application().save_workspace());
    const QByteArray project_before = fixture::file_bytes(bench.project.file());
    const QByteArray chosen_before = fixture::file_bytes(file);
    const QString title_before = bench.title();
    const QList<Seen> before = bench.devices_seen();
    const BusWork work_before = BusWork::now();

    bench.trigger(command);

    // Nothing of the project was given up: no question about the running devices, every
    // device as it was, and on the bus the controller still sends, the terminal answers and
    // the monitor records.
    QCOMPARE(bench.questions, QStringList());
    QVERIFY(bench.devices_seen() == before);
    QTRY_VERIFY_WITH_TIMEOUT(BusWork::now().beyond(work_before), 10000);
    QCOMPARE(bench.project.application().project_file(), bench.project.file());
    QCOMPARE(bench.title(), title_before);
    QCOMPARE(fixture::file_bytes(bench.project.file()), project_before);
    QCOMPARE(fixture::file_bytes(file), chosen_before);
    QCOMPARE(QFileInfo::exists(file), existed); // never created

    QCOMPARE(bench.boxes.size(), 1);
    QCOMPARE(bench.boxes[0].title, to_qstring(app_display_name()));
    QCOMPARE(bench.boxes[0].text, QStringLiteral("Ошибка записи в файл %1\nПричина: %2").arg(file, reason));
    QCOMPARE(bench.window->statusBar()->currentMessage(), failure_status(command));
}

void ProjectSaveRefusedTest::failed_write_after_the_switch_off_keeps_the_project_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("save as") << "saveAsAct_";
    QTest::newRow("new project") << "newAct_";
}

// The file passes the check, but its folder is gone by the time it is written (removed
// while the question about the running devices was open): the devices are switched off
// by then, and the project stays open under its name with its file held.
void ProjectSaveRefusedTest::failed_write_after_the_switch_off_keeps_the_project()
{
    QFETCH(QString, command);

    fixture::start_simulated_bus(fixture::BusClock::real);
    Bench bench;
    QVERIFY(bench.start());
    const QString folder = bench.dir.filePath(QStringLiteral("removed"));
    QVERIFY(QDir().mkpath(folder));
    bench.chosen = QDir(folder).filePath(QStringLiteral("chosen.mkows"));
    bench.on_question = [&] { QDir(folder).removeRecursively(); };
    const QString title_before = bench.title();

    bench.trigger(command);

    QCOMPARE(bench.questions, QStringList({kRunningQuestion}));
    for (const Seen& device : bench.devices_seen())
        QVERIFY(!device.open);
    QCOMPARE(bench.project.application().project_file(), bench.project.file());
    QVERIFY(bench.project.workspace().is_open());
    QVERIFY(mko::io::Workspace::is_file_busy(bench.project.file())); // still held
    QCOMPARE(bench.title(), title_before);
    QVERIFY(!QFileInfo::exists(bench.chosen));
    QCOMPARE(bench.told(), QStringList({QStringLiteral("Ошибка записи в файл %1\nПричина: %2\n"
                                                       "Устройства отключены, открытым остается проект %3")
                                            .arg(bench.chosen, qt_error_string(ENOENT), bench.project.file())}));
    QCOMPARE(bench.window->statusBar()->currentMessage(), failure_status(command));
}

void ProjectSaveRefusedTest::device_that_stays_open_abandons_the_command_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("not_done"); // the box's first line; %1 the chosen file
    QTest::newRow("save as") << "saveAsAct_" << "Проект не сохранен в файл %1";
    QTest::newRow("new project") << "newAct_" << "Проект %1 не создан";
    QTest::newRow("open") << "openAct_" << "Проект %1 не открыт";
}

// Beside the running devices, a terminal that a script opened without a window and left
// open, of a module whose control cannot switch it off: every other device is switched
// off, the command stops there, and the chosen file and the project are as they were.
void ProjectSaveRefusedTest::device_that_stays_open_abandons_the_command()
{
    QFETCH(QString, command);
    QFETCH(QString, not_done);

    fixture::start_simulated_bus(fixture::BusClock::real);
    Bench bench;
    QVERIFY(bench.start());
    fixture::stand_in_module(2);
    DeviceInfo* stuck = nullptr;
    {
        mko::extAPI::Devices script;
        const int number = script.find_device_which_support_such_mode(2);
        QVERIFY(number >= 0);
        stuck = dynamic_cast<DeviceInfo*>(script.open(number, 2)->info());
    } // the script ended
    QVERIFY(stuck && stuck->control() && !stuck->control()->window());

    QString& file = bench.chosen;
    file = bench.dir.filePath(QStringLiteral("other.mkows"));
    QVERIFY(fixture::write_used_project(file));
    const QByteArray chosen_before = fixture::file_bytes(file);
    const QString title_before = bench.title();
    const QString status_before = bench.window->statusBar()->currentMessage();

    bench.trigger(command);

    QCOMPARE(bench.questions, QStringList({kRunningQuestion}));
    for (const Seen& device : bench.devices_seen())
        QVERIFY(!device.open);
    QVERIFY(stuck->control() != nullptr);
    QCOMPARE(fixture::file_bytes(file), chosen_before);
    QCOMPARE(bench.project.application().project_file(), bench.project.file());
    QVERIFY(bench.project.workspace().is_open());
    QCOMPARE(bench.title(), title_before);
    QCOMPARE(bench.window->statusBar()->currentMessage(), status_before);
    QCOMPARE(bench.told(), QStringList({not_done.arg(file)
                                        + QStringLiteral("\nПричина: не удалось отключить устройство %1\n"
                                                         "Остальные устройства отключены")
                                              .arg(to_qstring(stuck->name()))}));
}

TAVRIN_TEST_MAIN(ProjectSaveRefusedTest)
#include "tst_project_save_refused.moc"

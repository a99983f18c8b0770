/*
 * Drives the device tree and the main window through opening, cloning, closing, mode changes and
 * the automatic reopening of devices, with scripted adapters and fake modules in place of real
 * ones. A test looks up a device record by adapter name, opens it with DeviceTree::openDevice and
 * then checks the record's control, actual state, demanded state and stored configuration. Message
 * boxes, questions and dialogs are answered by scoped handlers, which also note what was shown.
 * The reopening tests share one helper that opens devices, leaves the project and opens the same
 * file again; the fake modules' run log then tells what was restarted and in which order.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_mgr.h"
#include "framework/core/program_end.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/dialogs/restart_dlg.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "framework/io/project/workspace.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/framework/gui/dialogs/fake_device.h"
#include "tests/framework/gui/fake_module.h"
#include "tests/framework/gui/fake_windows.h"
#include "framework/gui/device_tree/virtual_device_item.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include <QStatusBar>

#include "varnix3_emu.h"

using namespace mko::core;
using fixture::ScopedCriticalBox;
using fixture::ScopedDialogRunner;
using fixture::ScopedQuestion;

namespace {

// The present adapters PCI#2#8 and USB#12, with fake bus-controller and terminal modules.
struct OpeningProject {
    // The adapters are scripted before init(), and the fake modules are put in after it. The
    // result of init() is kept in a field because a failed QVERIFY here would leave only this
    // constructor; each test checks `initialised` itself before going on.
    OpeningProject()
    {
        // The part before the slash is the name record() looks up. Position matters as well:
        // set_busy(1, true) in the tests below means the second entry, USB#12.
        fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620"});
        initialised = project.application().init();
        bc = fixture::stand_in_module(0x1);
        rt = fixture::stand_in_module(0x2);
        fixture::run_log().clear();
    }
    DeviceInfo* record(const char* name) { return fixture::record_of(*project.application().device_mgr(), name); }
    DeviceMgr& devices() { return *project.application().device_mgr(); }

    fixture::OpenProject project;
    bool initialised = false;
    // Plain pointers that this struct does not delete. Tests use them to order a failure from a
    // module or to look at the last window it made.
    fixture::FakeModule* bc = nullptr;
    fixture::FakeModule* rt = nullptr;
};

// What one critical message box showed. The handlers append one of these for each box, so a test
// can check the number of boxes as well as the wording.
struct Box {
    QString title;
    QString text;
};

// The identity passed when no stored configuration is meant: its confno is -1, while the cloning
// test expects a stored configuration to have a confno of 0 or more.
mko::DevConfigID new_config()
{
    return mko::DevConfigID("", "", -1);
}

// Stores a configuration of the device in mode `mode` under `name`; returns its identity.
mko::DevConfigID store_config(DeviceInfo& device, uint16_t mode, const std::string& name)
{
    fixture::FrameConfig config;
    config.mode = mode;
    config.set_device_id(device.name());
    config.init_id();
    // The name has to be set before the save, since stored_names() later reads it back from the
    // workspace's description. The configuration itself is a local, and only its identity outlives
    // this function.
    config.name = name;
    save_to_workspace(config);
    return config.id;
}

// Keeps the order in which the workspace lists the configurations; the cloning test depends on it
// when it expects the original before its copy.
QStringList stored_names(fixture::OpenProject& project)
{
    QStringList names;
    for (const auto& entry : project.workspace().list_configs(nullptr, nullptr))
        names << to_qstring(entry.description.name);
    return names;
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name without that ending, which
// Qt Test runs once for each row. Every test builds its own project, so no device or configuration
// carries over between rows.
class DeviceOpeningTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so a
    // library fault planted for one row cannot reach the next.
    void cleanup() { vx3emu_clear_faults(); }

    void opening_records_mode_and_configuration_but_keeps_the_demand_state();
    void failed_opens_leave_the_device_closed_data();
    void failed_opens_leave_the_device_closed();
    void cloning_stores_a_copy_named_once_data();
    void cloning_stores_a_copy_named_once();
    void double_click_on_an_open_device_brings_its_window_forward();
    void frames_show_the_icon_of_their_window();
    void closing_is_refused_by_state_data();
    void closing_is_refused_by_state();
    void changing_mode_and_cancelling_leaves_the_device_closed();
    void autostart_restarts_terminals_before_controllers();
    void autostart_starts_only_what_the_dialog_keeps_ticked();
    void autostart_tells_which_device_it_reopens();
    void autostart_stops_when_the_program_is_to_end();
    void autostart_does_nothing_with_an_absent_adapter();
    void autostart_asks_nothing_when_a_device_cannot_reopen();
    void several_terminals_show_a_row_for_each_terminal();
    void virtual_terminal_rows_tell_state_and_configuration_data();
    void virtual_terminal_rows_tell_state_and_configuration();
    void a_virtual_terminal_opens_through_its_device();
};

namespace {

// Opens devices as several terminals serving the addresses 1 and 2.
class SeveralTerminalsModule : public Module {
public:
    // 0x40 is the mode this module serves: the test passes the same value to openDevice after
    // handing the module to the module manager.
    SeveralTerminalsModule() : Module(0x40) {}
    DeviceControl* create(CoreDevice*, DeviceInfo* device, mko::DevConfigID*, WithWindow) override
    {
        // Addresses 1 and 2 are the terminals served; the tree is still expected to show a row for
        // each of the 32 addresses. The test that opens this control also deletes it.
        return new fixture::FakeSeveralTerminals(device, {1, 2});
    }
};

} // namespace

// The demanded state and the actual state are separate. The record starts with a demand of
// running, and opening brings the device only to paused; the demand must survive that.
void DeviceOpeningTest::opening_records_mode_and_configuration_but_keeps_the_demand_state()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    DeviceTree tree(nullptr);
    DeviceInfo* device = stand.record("USB#12");
    device->set_demand_state(dsRunning); // running when the project was saved
    mko::DevConfigID config = new_config();

    QVERIFY(tree.openDevice(device, 0x2, &config, false));
    QVERIFY(device->control());
    QCOMPARE(int(device->state()), int(dsPaused));
    QVERIFY(device->mko_dev()->is_open());
    QCOMPARE(int(device->demand_mode()), 0x2);
    QCOMPARE(int(device->demand_state()), int(dsRunning));
    QCOMPARE(device->lastConfigId().mode, mode_flags_to_text(0x2));
    QVERIFY(stand.rt->last_window);
    // The choice is in the project file at once.
    QVERIFY(!stand.project.workspace().is_modified());
}

// An empty `box` means that no message may appear. Enumerators are stored as int because QFETCH
// needs exactly the type named in addColumn.
void DeviceOpeningTest::failed_opens_leave_the_device_closed_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("library_error");
    QTest::addColumn<QString>("box");

    const int none = int(fixture::FakeModule::Failure::none);
    QTest::newRow("no module of the mode") << 0x10 << none << 0 << QString();
    // The %1 is filled in by the test with the adapter's number, which is known only once the
    // project has been initialised.
    QTest::newRow("library refuses the adapter") << 0x1 << none << 6 << QStringLiteral("OpenEx(%1): MSP: [6] INTERNAL_ACCESS_ERROR");
    QTest::newRow("module throws") << 0x1 << int(fixture::FakeModule::Failure::before_control) << 0
                                   << QStringLiteral("module failure");
    // The harder case: the control is already attached to the record when the exception comes, so
    // openDevice has to take it off again to pass the same checks as the other rows.
    QTest::newRow("module throws after attaching its control")
        << 0x1 << int(fixture::FakeModule::Failure::after_control) << 0 << QStringLiteral("module failure");
}

void DeviceOpeningTest::failed_opens_leave_the_device_closed()
{
    QFETCH(int, mode);
    QFETCH(int, failure);
    QFETCH(int, library_error);
    QFETCH(QString, box);

    OpeningProject stand;
    QVERIFY(stand.initialised);
    DeviceTree tree(nullptr);
    DeviceInfo* device = stand.record("PCI#2#8");
    stand.bc->failure = fixture::FakeModule::Failure(failure);
    // Planted after the project was initialised, so that the refused call is the one made by the
    // openDevice below. Zero stands for no library fault.
    if (library_error)
        vx3emu_fail_call("msp_OpenEx", library_error, 1, 0);
    QList<Box> boxes;
    ScopedCriticalBox record_boxes([&](QWidget*, const QString& title, const QString& text) { boxes << Box{title, text}; });
    mko::DevConfigID config = new_config();

    // Whatever the cause, the outcome must be the same as if the device had never been opened: no
    // control, the adapter closed, the state ready and no window left by the module.
    QVERIFY(!tree.openDevice(device, uint16_t(mode), &config, false));
    QVERIFY(device->control() == nullptr);
    QVERIFY(!device->mko_dev()->is_open());
    QCOMPARE(int(device->state()), int(dsReady));
    QVERIFY(stand.bc->last_window.isNull());
    if (box.isEmpty()) {
        QVERIFY(boxes.isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        // Only the library's message has a place for the number. For "module failure" arg() finds
        // no marker and returns the text unchanged.
        QCOMPARE(boxes.front().text, box.arg(device->mko_dev_info()->dev_no()));
    }
}

// The prefix is added once: "Кадр 1" becomes "Клон: Кадр 1", and cloning that gives "Клон: Кадр 1"
// again, not a doubled prefix. A configuration without a name gets a clone without one.
void DeviceOpeningTest::cloning_stores_a_copy_named_once_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("copy");
    QTest::newRow("named") << QStringLiteral("Кадр 1") << QStringLiteral("Клон: Кадр 1");
    QTest::newRow("a clone cloned again") << QStringLiteral("Клон: Кадр 1") << QStringLiteral("Клон: Кадр 1");
    QTest::newRow("unnamed") << QString() << QString();
}

void DeviceOpeningTest::cloning_stores_a_copy_named_once()
{
    QFETCH(QString, stored);
    QFETCH(QString, copy);
    OpeningProject stand;
    QVERIFY(stand.initialised);
    DeviceTree tree(nullptr);
    DeviceInfo* device = stand.record("PCI#2#8");
    mko::DevConfigID original = store_config(*device, 0x1, to_std_string(stored));

    // The last argument asks for a clone: the device opens with a new configuration made from
    // `original` instead of `original` itself.
    QVERIFY(tree.openDevice(device, 0x1, &original, true));
    DeviceConfig& opened = *device->control()->config();
    QCOMPARE(to_qstring(opened.name), copy);
    // The copy is told from the original by its confno, not by its name. In the row that clones a
    // clone both names are equal, and the workspace is expected to list that name twice.
    QVERIFY(opened.id.confno != original.confno);
    QVERIFY(opened.id.confno >= 0);
    QCOMPARE(device->lastConfigId().confno, opened.id.confno);
    QCOMPARE(stored_names(stand.project), QStringList({stored, copy}));
}

void DeviceOpeningTest::double_click_on_an_open_device_brings_its_window_forward()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    MainWindow window;
    window.show();
    DeviceTree& tree = *window.deviceTree();
    DeviceInfo* controller = stand.record("PCI#2#8");
    DeviceInfo* terminal = stand.record("USB#12");
    mko::DevConfigID config = new_config();
    QVERIFY(tree.openDevice(controller, 0x1, &config, false));
    // openDevice gives the record its control; openItem then brings the window into the main
    // window's work area. The frame used below is taken after both steps.
    QVERIFY(tree.openItem(tree.findItem(controller)));
    QVERIFY(tree.openDevice(terminal, 0x2, &config, false));
    QVERIFY(tree.openItem(tree.findItem(terminal)));
    MdiSubWindow* controller_frame = controller->control()->window()->frame();
    controller_frame->showMinimized();
    window.workspace()->setActiveSubWindow(terminal->control()->window()->frame());
    // Confirms the starting point: the terminal's window is active and the controller's is
    // minimised. Otherwise the checks after the double click could pass without it having done
    // anything.
    QCOMPARE(window.activeMdiChild(), static_cast<MdiChild*>(terminal->control()->window()));

    int dialogs = 0;
    // Stays in force to the end of the test. An open device must not lead to a dialog on double
    // click, so the count has to remain 0.
    ScopedDialogRunner no_dialog([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    tree.setSelectedDev(controller);
    // The slot is called by name through Qt's meta-object system, which disregards C++ access.
    // invokeMethod returns false if no slot matches the name and arguments, so a renamed slot
    // fails here.
    QVERIFY(QMetaObject::invokeMethod(&tree, "treeItemDoubleClicked", Q_ARG(QTreeWidgetItem*, tree.current()),
                                      Q_ARG(int, 0)));
    QCOMPARE(dialogs, 0);
    QCOMPARE(window.activeMdiChild(), static_cast<MdiChild*>(controller->control()->window()));
    QVERIFY(!controller_frame->isMinimized());
    QVERIFY(controller->control()->window()->isVisible());
}

// A PCI and a USB adapter's windows carry different icons; each frame's title bar shows its own.
void DeviceOpeningTest::frames_show_the_icon_of_their_window()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    MainWindow window;
    window.show();
    DeviceTree& tree = *window.deviceTree();
    for (const char* name : {"PCI#2#8", "USB#12"}) {
        DeviceInfo* record = stand.record(name);
        mko::DevConfigID config = new_config();
        // The bus type picks the mode: the USB adapter opens as a terminal and the PCI one as a
        // bus controller, so both fake modules supply a window.
        QVERIFY(tree.openDevice(record, record->busType() == msp_Bus_USB ? 0x2 : 0x1, &config, false));
        QVERIFY(tree.openItem(tree.findItem(record)));
        DeviceWindow* device_window = record->control()->window();
        // QIcon has no equality operator, so both icons are drawn at 16 by 16 and compared as
        // images. The null check that follows keeps a wrong resource path from passing as two
        // equal empty images.
        const QImage expected = QIcon(device_icon_path(*record)).pixmap(16, 16).toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(device_window->frame()->windowIcon().pixmap(16, 16).toImage(), expected);
    }
}

// The first three rows expect a refusal with its reason. The last one, an open but stopped device,
// has no text and stands for the close that succeeds.
void DeviceOpeningTest::closing_is_refused_by_state_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "missing" << QStringLiteral("Закрытие невозможно.\nУстройство не обнаружено.");
    QTest::newRow("busy") << "busy" << QStringLiteral("Закрытие невозможно.\nУстройство занято другим приложением.");
    QTest::newRow("running") << "running" << QStringLiteral("Закрытие невозможно.\nУстройство запущено.");
    QTest::newRow("open") << "open" << QString();
}

void DeviceOpeningTest::closing_is_refused_by_state()
{
    QFETCH(QString, situation);
    QFETCH(QString, text);
    fixture::OpenProject project;
    // The remembered adapter has to be stored before init(), which is why this test does not use
    // OpeningProject. PCI#1#7 is not among the scripted adapters, so its record is the missing
    // one.
    fixture::store_remembered_adapters(project, {"PCI#1#7/1101"});
    fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620"});
    QVERIFY(project.application().init());
    fixture::stand_in_module(0x1);
    DeviceTree tree(nullptr);
    DeviceMgr& devices = *project.application().device_mgr();
    DeviceInfo* device = fixture::record_of(devices, situation == QLatin1String("missing") ? "PCI#1#7" : "USB#12");
    mko::DevConfigID config = new_config();
    if (situation == QLatin1String("busy")) {
        fixture::ScriptedAdapters::set_busy(1, true);
        // Marking the adapter busy changes only the scripted side; the record takes up the new
        // state through the manager's periodic check.
        devices.periodic_check();
    } else if (situation != QLatin1String("missing")) {
        QVERIFY(tree.openDevice(device, 0x1, &config, false));
        if (situation == QLatin1String("running"))
            device->commands()->run_command()->exec();
    }
    // Taken just before the attempt, so that a refused close can be shown to have left the state
    // as it was.
    const DeviceState before = device->state();
    QList<Box> boxes;
    ScopedCriticalBox record_boxes([&](QWidget*, const QString& title, const QString& shown) { boxes << Box{title, shown}; });

    tree.setSelectedDev(device);
    // disconnectItem takes no device argument and works on the tree's selection, so the device
    // must be selected first.
    QVERIFY(QMetaObject::invokeMethod(&tree, "disconnectItem"));
    if (text.isEmpty()) {
        QVERIFY(boxes.isEmpty());
        QCOMPARE(int(device->state()), int(dsReady));
        QVERIFY(device->control() == nullptr);
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.front().title, QStringLiteral("Ошибка закрытия устройства"));
        QCOMPARE(boxes.front().text, text);
        QCOMPARE(int(device->state()), int(before));
    }
}

// Changing the mode closes the device before the dialog is answered. Cancelling therefore does not
// bring the old mode back: the device stays closed, and its item stays current.
void DeviceOpeningTest::changing_mode_and_cancelling_leaves_the_device_closed()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    DeviceTree tree(nullptr);
    DeviceInfo* device = stand.record("PCI#2#8");
    mko::DevConfigID config = new_config();
    QVERIFY(tree.openDevice(device, 0x1, &config, false));
    int dialogs = 0;
    ScopedDialogRunner cancel([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });

    tree.setSelectedDev(device);
    QVERIFY(QMetaObject::invokeMethod(&tree, "changemodeItem"));
    QCOMPARE(dialogs, 1);
    QVERIFY(device->control() == nullptr);
    QCOMPARE(int(device->state()), int(dsReady));
    QCOMPARE(tree.current()->device(), static_cast<iface::DeviceInfo*>(device));
}

namespace {

// Opens the devices in their modes, runs those asked, then opens the project again
// through the main window; notes what the restart dialog listed (and how it was ticked)
// while `answer` answers it.
struct Reopening {
    // One entry for each row of the dialog: the device name followed by " +" if the row was ticked
    // or " -" if not, as in "USB#12 -".
    QStringList listed;
    int dialogs = 0;
};

// Each entry of `devices` is a name, a mode and whether to run it. A failed QVERIFY in here
// returns from this helper only, and the caller goes on to its own checks with whatever `seen`
// holds by then.
void leave_and_reopen(OpeningProject& stand, MainWindow& window,
                      const std::vector<std::tuple<const char*, uint16_t, bool>>& devices,
                      const std::function<void()>& before_reopening, Reopening& seen,
                      const std::function<void(RestartDlg&)>& answer)
{
    DeviceTree& tree = *window.deviceTree();
    for (const auto& [name, mode, running] : devices) {
        DeviceInfo* device = stand.record(name);
        mko::DevConfigID config = new_config();
        QVERIFY(tree.openDevice(device, mode, &config, false));
        QVERIFY(tree.openItem(tree.findItem(device)));
        if (running)
            device->commands()->run_command()->exec();
    }
    // Drops the runs just made to set the scene, so that the log afterwards holds only what the
    // reopening started.
    fixture::run_log().clear();
    // Asked because devices run; what is to change meanwhile changes as the user answers.
    ScopedQuestion yes([&](QWidget*, const QString&, const QString&) {
        before_reopening();
        return true;
    });
    ScopedDialogRunner restart([&](QDialog& dialog) {
        ++seen.dialogs;
        // The cast to a reference throws if some other dialog turns up, so an unexpected dialog is
        // not counted as an answered restart question.
        auto& question = dynamic_cast<RestartDlg&>(dialog);
        QListWidget* list = question.findChild<QListWidget*>(QStringLiteral("list"));
        for (int i = 0; i < list->count(); ++i)
            seen.listed << list->item(i)->text().section(QLatin1Char(' '), 0, 0)
                               + (list->item(i)->checkState() == Qt::Checked ? QStringLiteral(" +") : QStringLiteral(" -"));
        // The rows are noted before this call, so `listed` shows the ticks as the dialog offered
        // them, not as the answer changed them. The answer must finish the dialog, because its
        // result is returned next.
        answer(question);
        return question.result();
    });
    fixture::ScopedOpenFileDialog same_file(
        [&](QWidget*, const QString&, const QString&, const QString&, QString*, QFileDialog::Options) {
            return stand.project.file();
        });
    // Called from the same thread, the slot runs to its end before invokeMethod returns. The
    // question, file and restart handlers above are therefore still in force during the whole
    // reopening.
    QVERIFY(QMetaObject::invokeMethod(&window, "open"));
}

// Answers the restart dialog without touching its ticks.
void accept(RestartDlg& dialog)
{
    dialog.accept();
}

} // namespace

void DeviceOpeningTest::autostart_restarts_terminals_before_controllers()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    MainWindow window;
    window.show();
    Reopening seen;
    leave_and_reopen(stand, window, {{"PCI#2#8", 0x1, true}, {"USB#12", 0x2, true}}, [] {}, seen, accept);

    QCOMPARE(seen.dialogs, 1);
    QCOMPARE(seen.listed, QStringList({"PCI#2#8 +", "USB#12 +"}));
    // Each log entry is a device name and its mode. The dialog lists the controller first, but the
    // terminal must be started first.
    QCOMPARE(fixture::run_log(), QStringList({"USB#12 2", "PCI#2#8 1"}));
    // The project has been opened anew, so the records are looked up again by name instead of
    // being kept from before.
    QVERIFY(stand.record("PCI#2#8")->is_running());
    QVERIFY(stand.record("USB#12")->is_running());
    // Both windows are back in the work area.
    QCOMPARE(window.workspace()->subWindowList().size(), 2);
}

void DeviceOpeningTest::autostart_starts_only_what_the_dialog_keeps_ticked()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    MainWindow window;
    window.show();
    Reopening seen;
    // The terminal was open but stopped; the controller ran but the user unticks it.
    leave_and_reopen(stand, window, {{"PCI#2#8", 0x1, true}, {"USB#12", 0x2, false}}, [] {}, seen,
                     [](RestartDlg& dialog) {
                         // Row 0 is PCI#2#8, the first entry of the list checked below.
                         dialog.findChild<QListWidget*>(QStringLiteral("list"))->item(0)->setCheckState(Qt::Unchecked);
                         dialog.accept();
                     });

    QCOMPARE(seen.listed, QStringList({"PCI#2#8 +", "USB#12 -"}));
    // Nothing runs: the controller was unticked and the terminal was not ticked to begin with.
    // Both devices are nevertheless open again, hence paused rather than ready.
    QVERIFY(fixture::run_log().isEmpty());
    QCOMPARE(int(stand.record("PCI#2#8")->state()), int(dsPaused));
    QCOMPARE(int(stand.record("USB#12")->state()), int(dsPaused));
}

// Reopening adapters takes a while: the status bar names each one as it reopens, drawn at
// once, and shows its earlier text again afterwards.
void DeviceOpeningTest::autostart_tells_which_device_it_reopens()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    MainWindow window;
    window.show();
    QStringList messages;
    // Connected before the devices are opened, so other messages may be collected too. The checks
    // therefore look for the two texts and their order instead of comparing the whole list.
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& text) { messages << text; });
    Reopening seen;
    leave_and_reopen(stand, window, {{"PCI#2#8", 0x1, false}, {"USB#12", 0x2, false}}, [] {}, seen, accept);
    QVERIFY(messages.contains(QStringLiteral("Восстановление устройств: PCI#2#8 (1 из 2)")));
    QVERIFY(messages.contains(QStringLiteral("Восстановление устройств: USB#12 (2 из 2)")));
    QVERIFY(messages.indexOf(QStringLiteral("Восстановление устройств: PCI#2#8 (1 из 2)"))
            < messages.indexOf(QStringLiteral("Восстановление устройств: USB#12 (2 из 2)")));
    QVERIFY(!window.statusBar()->currentMessage().startsWith(QStringLiteral("Восстановление")));
}

// A termination signal taken while the first device is named in the status bar (the
// event loop turns to draw it): no device is opened again and nobody is asked to restart.
void DeviceOpeningTest::autostart_stops_when_the_program_is_to_end()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    MainWindow window;
    window.show();
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged, [&](const QString& text) {
        if (text.startsWith(QStringLiteral("Восстановление устройств: PCI#2#8")))
            mko::core::ProgramEnd::instance().request(0);
    });
    Reopening seen;
    leave_and_reopen(stand, window, {{"PCI#2#8", 0x1, true}, {"USB#12", 0x2, true}}, [] {}, seen, accept);
    // The request lives in a program-wide object. It is read and reset before the first check,
    // because a failed check returns at once and would leave the request standing for the tests
    // that follow.
    const bool requested = mko::core::ProgramEnd::instance().requested();
    mko::core::ProgramEnd::instance().reset();

    QVERIFY(requested);
    QCOMPARE(seen.dialogs, 0);
    // Ready, not paused: even the first device, already named in the status bar, must not have
    // been opened.
    QCOMPARE(int(stand.record("PCI#2#8")->state()), int(dsReady));
    QCOMPARE(int(stand.record("USB#12")->state()), int(dsReady));
    QVERIFY(fixture::run_log().isEmpty());
}

void DeviceOpeningTest::autostart_does_nothing_with_an_absent_adapter()
{
    fixture::OpenProject project;
    fixture::store_remembered_adapters(project, {"PCI#1#7/1101"});
    fixture::ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620"});
    QVERIFY(project.application().init());
    fixture::stand_in_module(0x1);
    MainWindow window;
    DeviceTree& tree = *window.deviceTree();
    DeviceInfo* device = fixture::record_of(*project.application().device_mgr(), "PCI#2#8");
    mko::DevConfigID config = new_config();
    QVERIFY(tree.openDevice(device, 0x1, &config, false));
    device->commands()->run_command()->exec();
    {
        ScopedQuestion yes([](QWidget*, const QString&, const QString&) { return true; });
        // Leaves the project as a user would, agreeing to the question that the running device
        // causes.
        QVERIFY(window.confirmProjectClose());
    }
    // The demand to run is still recorded, so the lack of action below comes from the absent
    // adapter and not from having nothing to restart.
    QCOMPARE(int(device->demand_state()), int(dsRunning));
    int dialogs = 0;
    ScopedDialogRunner counting([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Accepted);
    });

    // One remembered adapter that is absent, PCI#1#7, holds back the whole restart, even for
    // PCI#2#8, which is present and was running.
    tree.autostart();
    QVERIFY(device->control() == nullptr);
    QCOMPARE(dialogs, 0);
}

void DeviceOpeningTest::autostart_asks_nothing_when_a_device_cannot_reopen()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    MainWindow window;
    window.show();
    Reopening seen;
    // The terminal's adapter becomes busy while the question is being answered, after both devices
    // ran and before they are reopened.
    leave_and_reopen(
        stand, window, {{"PCI#2#8", 0x1, true}, {"USB#12", 0x2, true}},
        [&] { fixture::ScriptedAdapters::set_busy(1, true); }, seen, accept);

    QCOMPARE(seen.dialogs, 0);
    QVERIFY(fixture::run_log().isEmpty());
    // The controller is opened again but not started, although it ran before: with one device
    // unable to reopen, the restart dialog is not shown and nothing is run.
    QCOMPARE(int(stand.record("PCI#2#8")->state()), int(dsPaused));
    QCOMPARE(int(stand.record("USB#12")->state()), int(dsBusy));
}

void DeviceOpeningTest::several_terminals_show_a_row_for_each_terminal()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    stand.project.application().module_mgr()->replace(std::make_unique<SeveralTerminalsModule>());
    DeviceTree tree(nullptr);
    DeviceInfo* device = stand.record("PCI#2#8");
    mko::DevConfigID config = new_config();

    QVERIFY(tree.openDevice(device, 0x40, &config, false));
    DeviceItem* item = tree.findItem(device);
    QCOMPARE(item->childCount(), 32);
    QVERIFY(item->isExpanded());
    auto* several = dynamic_cast<fixture::FakeSeveralTerminals*>(device->control());
    // The first and the last address. Neither is served by the module, so both rows read as
    // switched off.
    for (int index : {0, 31}) {
        auto* row = static_cast<DeviceItem*>(item->child(index));
        QVERIFY(row->isVirtual());
        QCOMPARE(row->device(), several->virtual_device(index));
        QCOMPARE(row->text(0), QStringLiteral("ОУ %1  ОТКЛЮЧЕНО").arg(index));
    }
    // A row of a terminal can be current; the rows go when the device closes.
    tree.setSelectedDev(several->virtual_device(5));
    QCOMPARE(tree.current()->device(), several->virtual_device(5));
    // The control is detached before it is deleted so that the record does not keep a pointer to
    // it. Only after refresh() does the tree drop the rows, and with them the current one.
    device->set_control(nullptr);
    delete several;
    device->mko_dev()->close();
    tree.refresh();
    QCOMPARE(item->childCount(), 0);
    QVERIFY(tree.current() == nullptr);
}

// The texts are compared exactly, including double spaces and the space after the closing quote.
// An open terminal whose configuration has no name shows "СТАНД"; a closed one shows no
// configuration at all.
void DeviceOpeningTest::virtual_terminal_rows_tell_state_and_configuration_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("user_name");
    QTest::addColumn<QString>("config_name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::newRow("closed") << int(dsReady) << QString() << QString() << QStringLiteral("ОУ 7  ОТКЛЮЧЕНО")
                            << QStringLiteral(":/images/dev/off_block.png");
    QTest::newRow("closed, named") << int(dsReady) << QStringLiteral("Борт") << QString()
                                   << QStringLiteral("ОУ 7 \"Борт\"  ОТКЛЮЧЕНО") << QStringLiteral(":/images/dev/off_block.png");
    QTest::newRow("open, standard configuration") << int(dsPaused) << QString() << QString()
                                                  << QStringLiteral("ОУ 7  СТОП  СТАНД")
                                                  << QStringLiteral(":/images/dev/stop_block.png");
    QTest::newRow("running, named configuration") << int(dsRunning) << QString() << QStringLiteral("Кадр")
                                                  << QStringLiteral("ОУ 7  РАБ   \"Кадр\" ")
                                                  << QStringLiteral(":/images/dev/run_arrow.png");
}

void DeviceOpeningTest::virtual_terminal_rows_tell_state_and_configuration()
{
    QFETCH(int, state);
    QFETCH(QString, user_name);
    QFETCH(QString, config_name);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    fixture::OpenProject project;
    fixture::FakeTerminal terminal(7, nullptr);
    terminal.shown_state = DeviceState(state);
    terminal.set_user_name(to_std_string(user_name));
    std::unique_ptr<DeviceControl> control;
    // Only states from dsPaused up get a control, whose configuration supplies the name in the
    // row. The control remains owned by this test, and the terminal receives a plain pointer.
    if (state >= dsPaused) {
        control = std::make_unique<DeviceControl>(nullptr, &terminal, std::make_unique<DeviceConfig>());
        control->config()->name = to_std_string(config_name);
        terminal.set_control(control.get());
    }

    // Declared last, so the row is destroyed before the control and the terminal it was built
    // from.
    VirtualDeviceItem row(&terminal, nullptr);
    QCOMPARE(row.text(0), text);
    QCOMPARE(row.iconPath(), icon);
    QVERIFY(row.isVirtual());
}

void DeviceOpeningTest::a_virtual_terminal_opens_through_its_device()
{
    OpeningProject stand;
    QVERIFY(stand.initialised);
    DeviceTree tree(nullptr);
    DeviceInfo* device = stand.record("PCI#2#8");
    fixture::FakeSeveralTerminals several(device, {3});
    iface::DeviceInfo* terminal = several.virtual_device(3);
    mko::DevConfigID config = new_config();

    // openDevice also accepts a terminal of a several-terminals control. The new control must
    // belong to the terminal and point back to it through `info`.
    QVERIFY(tree.openDevice(terminal, 0x2, &config, false));
    QVERIFY(terminal->control());
    QCOMPARE(terminal->control()->info, terminal);
    // Takes over the control so that it is deleted at the end of the test. Being declared after
    // `several`, it goes first, while the terminal it refers to still exists.
    std::unique_ptr<DeviceControl> opened(terminal->control());
}

TAVRIN_TEST_MAIN(DeviceOpeningTest)
#include "tst_device_opening.moc"

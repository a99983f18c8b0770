/*
 * Checks how a device record, its control, its window and the record's commands are tied together
 * when a module opens a device, and what becomes of them on switching off, storing windows or
 * deleting the control. The modules defined here build controls whose windows note the slots that
 * ran, so the wiring can be read from a list of words. Since the tests call Module::open()
 * directly, they hand the control to the record themselves with set_control(). Afterwards the
 * control is freed either by switching off or by the test. Simulated adapters are started where a
 * test needs a listed record or wants to see the library calls.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/Module.h"
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/io/project/workspace.h"
#include "modules/mt/mt_control.h"
#include "modules/mt/mt_module.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/files.h"
#include "tests/support/frame_config.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace mko::core;

namespace {

// A module window that notes which of its slots ran.
class NotingWindow : public DeviceWindow {
public:
    using DeviceWindow::DeviceWindow;
    void run() override { notes << "run"; }
    void stop() override
    {
        notes << "stop";
        // Clears the running state as a device that obeys would. Switching off can then go on
        // without asking the user.
        if (stops_the_device)
            control_->info->set_running(false);
    }
    void import() override { notes << "import"; }
    void Export() override { notes << "export"; }
    QStringList notes;
    // Set to false, the record stays running after stop(), which is the case that brings up the
    // question on switching off.
    bool stops_the_device = true;
};

// Adds no behaviour, so the tests see what DeviceControl itself does.
class StandInControl : public DeviceControl {
public:
    using DeviceControl::DeviceControl;
};

// Opens devices with a noting window and a bus-controller-like configuration.
class StandInModule : public Module {
public:
    StandInModule() : Module(0x1) {}
    DeviceControl* create(CoreDevice* adapter, DeviceInfo* device, mko::DevConfigID*, WithWindow) override
    {
        auto config = std::make_unique<fixture::FrameConfig>();
        // The configuration carries the name of the record's device, so it is filed under that
        // device when it is stored.
        config->set_device_id(device->name());
        // The control takes over the configuration and then the window. The control itself is
        // returned as a bare pointer, which switching off or the caller must delete.
        auto* control = new StandInControl(adapter, device, std::move(config));
        control->set_window(std::make_unique<NotingWindow>(control));
        return control;
    }
};

// Notes run and stop in words of its own, so a test can tell whether a command reached the control
// or the window. The empty on_switch_off() keeps the monitor's work on switching off out of these
// tests.
class StandInMonitorControl : public MTControl {
public:
    using MTControl::MTControl;
    void on_switch_off() override {}
    void run() override { notes << "control run"; }
    void stop() override { notes << "control stop"; }
    QStringList notes;
};

class StandInMonitor : public MTModule {
public:
    DeviceControl* create(CoreDevice* adapter, DeviceInfo* device, mko::DevConfigID*, WithWindow) override
    {
        // No configuration is passed, as the test looks at the wiring of commands alone.
        auto* control = new StandInMonitorControl(adapter, device, nullptr);
        control->set_window(std::make_unique<NotingWindow>(control));
        return control;
    }
};

// A record bound to a present adapter of the simulator, found by its identity text.
DeviceInfo* record_of(DeviceMgr& manager, const std::string& name)
{
    // Gives null if no entry has the name, and also if the entry found is not a DeviceInfo.
    for (int i = 0; i < manager.device_count(); ++i)
        if (manager.device_at(i)->name() == name)
            return dynamic_cast<DeviceInfo*>(manager.device_at(i));
    return nullptr;
}

// Finds the simulated adapter PCI#2#8 in the project and opens it with the stand-in
// module (without opening the adapter itself); null when the project cannot start.
DeviceControl* open_with_stand_in(fixture::OpenProject& project, DeviceInfo*& record)
{
    // The adapters must be running before init(), which builds the list that record_of() searches.
    // If init() fails, `record` is left as the caller set it.
    fixture::start_simulated_adapters();
    if (!project.application().init())
        return nullptr;
    record = record_of(*project.application().device_mgr(), "PCI#2#8");
    // Static, so the module lives on after this function returns while the control it made is
    // still in use.
    static StandInModule module;
    DeviceControl* control = module.open(nullptr, record, nullptr, WithWindow::no);
    record->set_control(control);
    return control;
}

// Reads the file as it is and does not save, so callers save the workspace first.
QByteArray project_bytes(fixture::OpenProject& project)
{
    return fixture::file_bytes(project.file());
}

} // namespace

class DeviceWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // A test may have installed a function that refers to its own local variables. It must be
        // gone before another test can trigger the question.
        set_question_function(nullptr);
        vx3emu_reset_library();
    }

    void titles_data();
    void titles();
    void icons();
    void module_registry();
    void base_open_wires_the_commands_to_the_window();
    void monitor_open_wires_run_and_stop_to_its_control();
    void control_runs_commands_even_when_disabled();
    void switch_off_resets_closes_and_saves();
    void declined_switch_off_keeps_the_device();
    void window_parameters_round_trip();
    void window_parameters_defaults_and_hex_state();
    void sync_stores_windows_but_not_of_several_terminals_data();
    void sync_stores_windows_but_not_of_several_terminals();
    void control_lifetime_edges();
    void load_config_from_a_missing_file_throws();
};

// The title is made of identity, type, user name, the short name of the mode and the
// configuration's name, in this order. An empty user name or configuration name leaves no double
// or trailing space.
void DeviceWindowTest::titles_data()
{
    QTest::addColumn<QString>("user_name");
    QTest::addColumn<bool>("with_config");
    QTest::addColumn<QString>("config_name");
    QTest::addColumn<QString>("title");
    QTest::newRow("named, configured") << "Стенд" << true << "Кадр" << "PCI#2#8 MKO-2604 Стенд КШ Кадр";
    QTest::newRow("unnamed, configured") << "" << true << "Кадр" << "PCI#2#8 MKO-2604 КШ Кадр";
    QTest::newRow("unnamed, unnamed configuration") << "" << true << "" << "PCI#2#8 MKO-2604 КШ";
    // Without a configuration the title ends in a space, which is part of the expected text.
    QTest::newRow("without configuration") << "Стенд" << false << "" << "PCI#2#8 MKO-2604 Стенд ";
}

void DeviceWindowTest::titles()
{
    QFETCH(QString, user_name);
    QFETCH(bool, with_config);
    QFETCH(QString, config_name);
    QFETCH(QString, title);

    class Adapter : public ICoreDevInfoMKO {
    public:
        // Yields the identity "PCI#2#8" that begins every expected title.
        CoreDeviceId dev_id() const override { return CoreDeviceId::pci(CoreDeviceId::pci_number(2, 8), -1); }
        int32_t dev_type_id() const override { return 0x2604; }
        std::string dev_type() const override { return "MKO-2604"; }
        int16_t modes() const override { return 7; }
        int32_t dev_no() const override { return 1; }
        bool is_present() const override { return true; }
        bool is_busy() const override { return false; }
    } adapter;
    DeviceInfo record;
    record.set_mko_dev_info(&adapter);
    record.set_user_name(to_std_string(user_name));
    StandInControl control(nullptr, &record, nullptr);
    if (with_config) {
        control.set_config(std::make_unique<fixture::FrameConfig>());
        control.config()->name = to_std_string(config_name);
    }
    // The window is attached after the user name and configuration are set, so its title must be
    // right from the start, without a call to updateWindowTitle().
    control.set_window(std::make_unique<NotingWindow>(&control));
    QCOMPARE(control.window()->windowTitle(), title);
    // Clearing the name later must take it out of the title once the update is asked for. In rows
    // with no user name this holds from the outset.
    record.set_user_name("");
    control.window()->updateWindowTitle();
    QVERIFY(!control.window()->windowTitle().contains(QStringLiteral("Стенд")));
}

// The path depends on the record: a USB adapter and a ready PCI adapter get different images. Both
// names must be among the simulated adapters, as the result of record_of() is used without a
// check.
void DeviceWindowTest::icons()
{
    fixture::OpenProject project;
    fixture::start_simulated_adapters();
    QVERIFY(project.application().init());
    DeviceMgr& manager = *project.application().device_mgr();
    QCOMPARE(device_icon_path(*record_of(manager, "USB#11")), QStringLiteral(":/images/dev/usb_white.png"));
    QCOMPARE(device_icon_path(*record_of(manager, "PCI#2#8")), QStringLiteral(":/images/dev/ready.png"));
}

void DeviceWindowTest::module_registry()
{
    fixture::OpenProject project;
    ModuleMgr& modules = *project.application().module_mgr();
    // The registry's modes are the sum of the single flags looped over below: 0x1, 0x2, 0x4 and
    // 0x20 give 0x27.
    QCOMPARE(modules.modes(), 0x27u);
    QVERIFY(modules.find(0x40) == nullptr);
    QVERIFY(modules.find(0) == nullptr);
    // A look-up takes exactly one flag. 3 combines 0x1 and 0x2, both registered, and still finds
    // nothing.
    QVERIFY(modules.find(3) == nullptr);
    for (uint16_t mode : {0x1, 0x2, 0x4, 0x20})
        QCOMPARE(modules.find(mode)->mode, mode);
    // A module reached by its own accessor is the registry's.
    QCOMPARE(static_cast<Module*>(MTModule::instance()), modules.find(0x4));
}

// Opening a device through the base module connects all four commands to the slots of the window.
// The record has no adapter, which the wiring does not need.
void DeviceWindowTest::base_open_wires_the_commands_to_the_window()
{
    fixture::OpenProject project;
    DeviceInfo record;
    StandInModule module;
    DeviceControl* control = module.open(nullptr, &record, nullptr, WithWindow::no);
    record.set_control(control);
    auto* window = static_cast<NotingWindow*>(control->window());
    window->stops_the_device = false;
    DeviceCommands& commands = *record.commands();
    commands.run_command()->exec();
    commands.stop_command()->exec();
    commands.export_command()->exec();
    commands.import_command()->exec();
    // The notes are compared before switching off, because the window that holds them is deleted
    // with the control.
    QCOMPARE(window->notes, QStringList({"run", "stop", "export", "import"}));
    // A QPointer turns null when its object is deleted, so it can show the end of the window
    // without touching freed memory.
    QPointer<DeviceWindow> alive(window);
    commands.switch_off_command()->exec(); // reaches switchOff(), which deletes the control
    QVERIFY(alive.isNull());
    QVERIFY(record.control() == nullptr);
}

// The monitor module differs from the base in where run and stop go: to its control and not to the
// window. Export still reaches the window.
void DeviceWindowTest::monitor_open_wires_run_and_stop_to_its_control()
{
    fixture::OpenProject project;
    DeviceInfo record;
    StandInMonitor module;
    auto* control = static_cast<StandInMonitorControl*>(module.open(nullptr, &record, nullptr, WithWindow::no));
    record.set_control(control);
    auto* window = static_cast<NotingWindow*>(control->window());
    record.commands()->run_command()->exec();
    record.commands()->stop_command()->exec();
    record.commands()->export_command()->exec();
    QCOMPARE(control->notes, QStringList({"control run", "control stop"}));
    QCOMPARE(window->notes, QStringList({"export"}));
    delete control;
}

void DeviceWindowTest::control_runs_commands_even_when_disabled()
{
    fixture::OpenProject project;
    DeviceInfo record;
    StandInModule module;
    DeviceControl* control = module.open(nullptr, &record, nullptr, WithWindow::no);
    record.set_control(control);
    record.commands()->run_command()->set_enabled(false);
    record.commands()->stop_command()->set_enabled(false);
    // Calls on the control itself must reach the window although both commands are disabled:
    // disabling is for the user's access, not for calls from the program.
    control->run();
    control->stop();
    QCOMPARE(static_cast<NotingWindow*>(control->window())->notes, QStringList({"run", "stop"}));
    control->wait_for_end(); // not running: returns at once
    delete control;
    // Deleting the control also clears the record's pointer to it, so the record is not left
    // pointing at freed memory.
    QVERIFY(record.control() == nullptr);
}

void DeviceWindowTest::switch_off_resets_closes_and_saves()
{
    fixture::OpenProject project;
    fixture::start_simulated_adapters();
    QVERIFY(project.application().init());
    DeviceInfo* record = record_of(*project.application().device_mgr(), "PCI#2#8");
    QVERIFY(record->mko_dev()->open(0));
    // The handle is noted while the adapter is open, since the expected log entry contains it and
    // switching off closes the adapter.
    const int handle = record->mko_dev()->handle();
    StandInModule module;
    record->set_control(module.open(record->mko_dev(), record, nullptr, WithWindow::no));
    // The device counts as running, and the window's stop() clears that again, so switching off
    // does not have to ask.
    record->set_running(true);
    record->set_import_export_enabled(true, true);
    // Saved beforehand, so the project starts out unmodified and the checks at the end show what
    // switching off has stored and written.
    QVERIFY(project.workspace().save());

    // Log and spy start after the adapter was opened, so they hold the effects of switch_off()
    // alone.
    fixture::start_call_log();
    QSignalSpy states(project.application().events(), &QMKOEvents::DeviceStateChanged);
    record->control()->switch_off();

    const QStringList calls = fixture::logged_calls();
    const int write = calls.indexOf(QStringLiteral("msp_WriteReg(%1, 3, 0x1)").arg(handle));
    QVERIFY2(write >= 0, qPrintable(calls.join(QLatin1Char('\n'))));
    // Gives the position of the first call with this name, or -1 if there is none. The bracket is
    // part of the comparison, so a longer name with the same beginning does not match.
    auto first_call_of = [&](const QString& name) {
        for (int i = 0; i < calls.size(); ++i)
            if (calls[i].startsWith(name + QLatin1Char('(')))
                return i;
        return -1;
    };
    // The required order is register write, latch write, close. As `write` is at least 0, a call
    // that never happened has position -1 and fails the comparison too.
    QVERIFY(first_call_of(QStringLiteral("cash_WriteLatch")) > write);
    QVERIFY(first_call_of(QStringLiteral("msp_Close")) > first_call_of(QStringLiteral("cash_WriteLatch")));
    QVERIFY(record->control() == nullptr);
    QVERIFY(!record->mko_dev()->is_open());
    QVERIFY(!record->is_import_enabled() && !record->is_export_enabled());
    QCOMPARE(int(record->state()), int(dsReady));
    QVERIFY(states.count() >= 1);
    QVERIFY(!project.workspace().is_modified()); // the project file was written
    // The one configuration is that which StandInModule gave the control; the test itself stores
    // none, so switching off has put it into the workspace.
    QCOMPARE(project.workspace().list_configs(nullptr, nullptr).size(), size_t(1));
}

void DeviceWindowTest::declined_switch_off_keeps_the_device()
{
    fixture::OpenProject project;
    DeviceInfo record;
    StandInModule module;
    DeviceControl* control = module.open(nullptr, &record, nullptr, WithWindow::no);
    record.set_control(control);
    auto* window = static_cast<NotingWindow*>(control->window());
    window->stops_the_device = false; // the device keeps running after stop
    record.set_running(true);
    record.set_import_export_enabled(true, true);
    QString asked;
    // Takes the place of the dialog: it keeps the question's title and text for the check below
    // and answers no.
    set_question_function([&](QWidget*, const QString& title, const QString& text) {
        asked = title + QLatin1Char('|') + text;
        return false;
    });
    control->switch_off();
    QCOMPARE(asked, QStringLiteral("Предупреждение|Устройство работает, Вы уверены что хотите его отключить?"));
    // After a no, the same control stays attached and the device goes on running. Import and
    // export nevertheless remain disabled, and no configuration is stored, so the project is
    // unmodified.
    QCOMPARE(record.control(), control);
    QVERIFY(record.is_running());
    QVERIFY(!record.is_import_enabled() && !record.is_export_enabled());
    QVERIFY(!project.workspace().is_modified());
    delete control;
}

void DeviceWindowTest::window_parameters_round_trip()
{
    fixture::OpenProject project;
    DeviceInfo* record = nullptr;
    DeviceControl* control = open_with_stand_in(project, record);
    QVERIFY(control);
    DeviceWindow* window = control->window();
    window->restoreParameters(); // nothing stored: nothing changes
    window->show();
    window->setWindowState(Qt::WindowMaximized);
    // Puts the window's state into the workspace; the save that follows brings it to the file. The
    // entry's key is "win." with the device's name, and State is 2 because Qt::WindowMaximized has
    // that value.
    window->storeParameters();
    QVERIFY(project.workspace().save());
    const QByteArray bytes = project_bytes(project);
    QVERIFY(bytes.contains("<DeviceWindowParameters id=\"win.PCI#2#8\">"));
    QVERIFY(bytes.contains("<State>2</State>"));

    // The window is set back to normal first, so the maximized state found afterwards can come
    // only from the stored parameters.
    window->setWindowState(Qt::WindowNoState);
    window->restoreParameters();
    QCOMPARE(int(window->windowState()), int(Qt::WindowMaximized));
    delete control;
}

void DeviceWindowTest::window_parameters_defaults_and_hex_state()
{
    DeviceWindowParameters parameters;
    QBuffer buffer;
    buffer.setData("<DeviceWindowParameters><Left>5</Left><State>A</State></DeviceWindowParameters>");
    mko::io::DOMArchive archive;
    QCOMPARE(archive.load_device(buffer), 0);
    // Set against the default on purpose. The XML has no Visible element, and reading must replace
    // the old value with the default true and not leave it as it was.
    parameters.Visible = false;
    archive.read(parameters);
    QCOMPARE(parameters.Left, 5);
    QCOMPARE(parameters.Top, 0);
    QVERIFY(parameters.Visible);
    // State is read as hexadecimal, so "A" gives 10.
    QCOMPARE(parameters.State, 10);
}

// The mode 0x40 of several terminals is the case whose window must not be stored.
void DeviceWindowTest::sync_stores_windows_but_not_of_several_terminals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("stored");
    QTest::newRow("bus controller") << 0x1 << true;
    QTest::newRow("several terminals") << 0x40 << false;
}

void DeviceWindowTest::sync_stores_windows_but_not_of_several_terminals()
{
    QFETCH(int, mode);
    QFETCH(bool, stored);
    fixture::OpenProject project;
    DeviceInfo* record = nullptr;
    DeviceControl* control = open_with_stand_in(project, record);
    QVERIFY(control);
    // The mode is changed in the control's configuration after opening, so both rows use the same
    // module and window and differ in this value alone.
    control->config()->mode = uint16_t(mode);
    project.application().device_mgr()->sync_devices(DeviceMgr::syncWindows);
    // sync_devices() updates the workspace; the save is needed before the file can be searched for
    // the window's key.
    QVERIFY(project.workspace().save());
    QCOMPARE(project_bytes(project).contains("win.PCI#2#8"), stored);
    delete control;
}

void DeviceWindowTest::control_lifetime_edges()
{
    {
        StandInControl nothing; // deletes nothing, closes nothing
    }
    DeviceInfo record;
    StandInControl other;
    record.set_control(&other);
    {
        // This control names the record, but the record already belongs to `other`. Its destructor
        // may clear the record's pointer only if that points to itself.
        StandInControl control(nullptr, &record, nullptr);
    }
    QCOMPARE(record.control(), static_cast<DeviceControl*>(&other));
    // `other` was made without a record and so cannot detach itself. Being declared later it is
    // destroyed before `record`, hence the pointer is taken out by hand.
    record.set_control(nullptr);
}

void DeviceWindowTest::load_config_from_a_missing_file_throws()
{
    fixture::OpenProject project;
    DeviceInfo record;
    StandInControl control(nullptr, &record, std::make_unique<fixture::FrameConfig>());
    QSignalSpy infos(project.application().events(), &QMKOEvents::DeviceInfoChanged);
    // A file that cannot be read has to end in an exception, and no change of the device may be
    // announced, as listeners would otherwise refresh for a configuration that was never loaded.
    QVERIFY_EXCEPTION_THROWN(control.load_config_from_file(project.folder() + QStringLiteral("/none.bccfg")),
                             std::exception);
    QCOMPARE(infos.count(), 0);
}

TAVRIN_TEST_MAIN(DeviceWindowTest)
#include "tst_device_window.moc"

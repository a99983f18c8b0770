// The device access layer of scripts with fake modules: numbering, opening and its
// refusals, wrappers of open devices, closing, and devices the user switched off.

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_control.h"
#include "framework/core/msp_error.h"
#include "framework/extAPI/devices.h"
#include "tests/framework/extAPI/script_devices.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QWidget>

#include <functional>
#include <stdexcept>

#include "varnix3_emu.h"

using mko::core::DeviceState;
using mko::extAPI::Device;
using mko::extAPI::Devices;

namespace {

// The text of the error that `call` throws; empty when it throws none.
QString error_of(const std::function<void()>& call)
{
    // Only types derived from std::exception are turned into text; any other thrown type passes
    // through to the test. An error with an empty text can't be told from no error, so the callers
    // compare with the full expected text.
    try {
        call();
    } catch (const std::exception& error) {
        return to_qstring(error.what());
    }
    return QString();
}

// The situation a row of the refusal test sets up before its open; the switch in
// open_refusals_leave_the_device_as_it_was turns each value into calls on the fixture.
enum class Before { nothing, opened, busy, open_fails, module_throws, module_attaches_and_throws, module_makes_nothing };

// Answers yes to whatever is asked. The caller keeps the returned object in a named local, so that
// it is still alive when the question comes.
fixture::ScopedQuestion answer_yes()
{
    return fixture::ScopedQuestion([](QWidget*, const QString&, const QString&) { return true; });
}

} // namespace

// Has to stand at global scope, outside the unnamed namespace, and ahead of the addColumn and
// QFETCH calls that pass Before through QVariant-style storage.
Q_DECLARE_METATYPE(Before)

class DevicesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void numbers_count_present_adapters_only();
    void open_refusals_leave_the_device_as_it_was_data();
    void open_refusals_leave_the_device_as_it_was();
    void open_gives_an_open_device_and_its_wrapper();
    void open_already_opened_gives_the_same_wrapper();
    void devices_stay_open_when_the_run_ends();
    void close_switches_the_device_off();
    void close_refuses_a_wrapper_it_does_not_hold();
    void find_device_needs_a_ready_adapter_of_the_mode_data();
    void find_device_needs_a_ready_adapter_of_the_mode();
    void device_switched_off_by_the_user_gives_errors();
    void information_of_a_device_taken_out_of_the_project_gives_an_error();
};

// Qt Test calls this slot by its name after each test function and after each data row, so a
// failure armed for msp_OpenEx in one row does not reach the next.
void DevicesTest::cleanup()
{
    vx3emu_clear_faults();
}

void DevicesTest::numbers_count_present_adapters_only()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // One remembered adapter plus three present ones make 4, while scripts count 3.
    QCOMPARE(project.devices().device_count(), 4); // the absent adapter is in the list

    Devices devices;
    QCOMPARE(devices.ndevices(), 3);
    // The numbers do not follow the order in which the fixture starts the adapters: USB#12 is
    // started second, yet it is number 2, after PCI#3#8.
    QCOMPARE(devices.get_info(fixture::kPci28)->name(), QStringLiteral("PCI#2#8"));
    QCOMPARE(devices.get_info(fixture::kPci38)->name(), QStringLiteral("PCI#3#8"));
    QCOMPARE(devices.get_info(fixture::kUsb12)->name(), QStringLiteral("USB#12"));
    // 3 is the first number past the present adapters. It would still be a valid index into the
    // project's list of 4, so the bound has to come from the script numbering.
    QCOMPARE(error_of([&] { devices.get_info(3); }), QStringLiteral("Устройства с таким номером (3) не существует"));
    QCOMPARE(error_of([&] { devices.get_info(-1); }), QStringLiteral("Устройства с таким номером (-1) не существует"));
    // One information wrapper per device.
    QCOMPARE(devices.get_info(fixture::kPci28), devices.get_info(fixture::kPci28));
}

void DevicesTest::open_refusals_leave_the_device_as_it_was_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");
    // The state and the mode travel as int; the test casts them at the point of use.
    QTest::addColumn<int>("state");    // afterwards
    QTest::addColumn<bool>("open");    // the adapter afterwards

    const int ready = mko::core::dsReady;
    // The device was opened in mode 1 and is now asked for in mode 2: a different mode does not
    // get round the refusal, and the first opening stays paused with its adapter open.
    QTest::newRow("already open") << Before::opened << fixture::kPci28 << 2
                                  << QStringLiteral("Устройство № 0 уже открыто") << int(mko::core::dsPaused) << true;
    QTest::newRow("held by another program") << Before::busy << fixture::kPci28 << 1
                                             << QStringLiteral("Устройство № 0 не готово к работе")
                                             << int(mko::core::dsBusy) << false;
    QTest::newRow("adapter lacks the mode") << Before::nothing << fixture::kPci38 << 1
                                            << QStringLiteral("Данный режим работы не поддерживается устройствов № 1")
                                            << ready << false;
    // 3 is the flags 1 and 2 together. The adapter offers both, so the expected refusal is the one
    // about the module and not the one about the adapter's modes.
    QTest::newRow("no module of the mode") << Before::nothing << fixture::kPci28 << 3
                                           << QStringLiteral("Управление устройством в данном режиме (3) не поддерживается")
                                           << ready << false;
    // The text is built from code 6, the same code the test arms msp_OpenEx with; the two have to
    // change together.
    QTest::newRow("adapter does not open")
        << Before::open_fails << fixture::kPci28 << 1
        << QStringLiteral("Не могу открыть устройство: %1").arg(to_qstring(msp::error_text(6))) << ready << false;
    QTest::newRow("module throws") << Before::module_throws << fixture::kPci28 << 1 << QStringLiteral("module failure")
                                   << ready << false;
    // Harder than the row before: the control is already attached when the module throws, so a
    // correct refusal has to leave the record without it as well as with a closed adapter.
    QTest::newRow("module attaches its control and throws")
        << Before::module_attaches_and_throws << fixture::kUsb12 << 1 << QStringLiteral("module failure") << ready
        << false;
    // A module that returns null gives the same text as having no module for the mode, here with
    // mode 2.
    QTest::newRow("module makes no control")
        << Before::module_makes_nothing << fixture::kPci28 << 2
        << QStringLiteral("Управление устройством в данном режиме (2) не поддерживается") << ready << false;
}

void DevicesTest::open_refusals_leave_the_device_as_it_was()
{
    QFETCH(Before, before);
    QFETCH(int, number);
    QFETCH(int, mode);
    QFETCH(QString, error);
    QFETCH(int, state);
    QFETCH(bool, open);

    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    Devices devices;
    // Looked up by script number, so the project has to be initialised first. The record is kept
    // here to compare its state, adapter and control after the refusal.
    mko::core::iface::DeviceInfo* record = mko::extAPI::find_real_device(number);
    switch (before) {
    case Before::nothing: break;
    case Before::opened: devices.open(number, 1); break;
    case Before::busy:
        // Adapter 0 is marked busy before the check runs, so that the record can already be dsBusy
        // when open is called.
        fixture::ScriptedAdapters::set_busy(0, true);
        project.devices().periodic_check();
        break;
    case Before::open_fails: vx3emu_fail_call("msp_OpenEx", 6, 1, 0); break;
    case Before::module_throws: project.bc->failure = fixture::FakeModule::Failure::before_control; break;
    case Before::module_attaches_and_throws: project.bc->failure = fixture::FakeModule::Failure::after_control; break;
    // The flag goes on the terminal's module because this row opens mode 2; the two throwing rows
    // open mode 1 and so use project.bc.
    case Before::module_makes_nothing: project.rt->makes_nothing = true; break;
    }
    // Read after the setup and before the refused open. In the "already open" row it is the
    // control of the first opening, which the second must not replace.
    mko::core::DeviceControl* control_before = record->control();

    QCOMPARE(error_of([&] { devices.open(number, uint16_t(mode)); }), error);
    QCOMPARE(int(record->state()), state);
    QCOMPARE(record->mko_dev()->is_open(), open);
    QCOMPARE(record->control(), control_before);
}

void DevicesTest::open_gives_an_open_device_and_its_wrapper()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    Devices devices;

    Device* device = devices.open(fixture::kUsb12, 1);
    mko::core::DeviceInfo* record = project.record("USB#12");
    QCOMPARE(device->info(), record);
    QVERIFY(record->control());
    // Opening alone does not start the device: it waits in dsPaused until run().
    QCOMPARE(record->state(), mko::core::dsPaused);
    QVERIFY(record->mko_dev()->is_open());
    // A script asks for no window; the module decides.
    QCOMPARE(project.bc->asked_for, std::optional(mko::core::WithWindow::no));

    device->run();
    QCOMPARE(record->state(), mko::core::dsRunning);
    // The whole list is compared, so exactly one run must have been logged, as the device's name
    // and its mode.
    QCOMPARE(fixture::run_log(), QStringList{QStringLiteral("USB#12 1")});
    // Stopping returns to dsPaused, not dsReady; only closing gives the adapter back.
    device->stop();
    QCOMPARE(record->state(), mko::core::dsPaused);
}

void DevicesTest::open_already_opened_gives_the_same_wrapper()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    Devices opener;
    Device* opened = opener.open(fixture::kPci28, 2);

    QCOMPARE(opener.open_already_opened(fixture::kPci28), opened);
    // A device opened elsewhere (by the user, another run): a wrapper of this run, kept.
    Devices devices;
    // Wrappers belong to one Devices object: this one makes its own for the same record, so the
    // pointers differ while info() is equal, and a second call returns the same pointer.
    Device* wrapper = devices.open_already_opened(fixture::kPci28);
    QVERIFY(wrapper != opened);
    QCOMPARE(devices.open_already_opened(fixture::kPci28), wrapper);
    QCOMPARE(wrapper->info(), opened->info());
    QCOMPARE(error_of([&] { devices.open_already_opened(fixture::kUsb12); }),
             QStringLiteral("Устройство № 2 не открыто"));
}

void DevicesTest::devices_stay_open_when_the_run_ends()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    {
        // The inner block destroys Devices while the device is running; the record is then looked
        // up through the project, not through a wrapper.
        Devices devices;
        devices.open(fixture::kPci28, 1)->run();
    }
    mko::core::DeviceInfo* record = project.record("PCI#2#8");
    QCOMPARE(record->state(), mko::core::dsRunning);
    // The script asked for no window, but ScriptModule passes WithWindow::yes on, so the control
    // has one.
    QVERIFY(record->control()->window());
}

void DevicesTest::close_switches_the_device_off()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    const auto yes = answer_yes(); // switching a running device off asks
    Devices devices;
    Device* device = devices.open(fixture::kPci28, 1);
    device->run();

    // Closed straight from dsRunning, with no stop() before it. Afterwards the pointer serves only
    // as a value to look up in holds().
    devices.close(device);
    mko::core::DeviceInfo* record = project.record("PCI#2#8");
    QCOMPARE(record->state(), mko::core::dsReady);
    QCOMPARE(record->control(), nullptr);
    QVERIFY(!record->mko_dev()->is_open());
    QVERIFY(!devices.holds(device));
    // The number can be opened again.
    QVERIFY(devices.open(fixture::kPci28, 2));
}

void DevicesTest::close_refuses_a_wrapper_it_does_not_hold()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    Devices devices;
    Devices other_run;
    Device* foreign = other_run.open(fixture::kPci28, 1);
    // With a device of its own open, this Devices is not empty, and the foreign one is open too:
    // the refusal can rest only on who holds the wrapper.
    devices.open(fixture::kUsb12, 1);

    const QString refused = QStringLiteral("Попытка закрыть, не открытое устройство");
    QCOMPARE(error_of([&] { devices.close(foreign); }), refused);
    QCOMPARE(error_of([&] { devices.close(nullptr); }), refused);
    QCOMPARE(project.record("PCI#2#8")->state(), mko::core::dsPaused);
    QCOMPARE(project.record("USB#12")->state(), mko::core::dsPaused);
    QVERIFY(other_run.holds(foreign));
}

void DevicesTest::find_device_needs_a_ready_adapter_of_the_mode_data()
{
    QTest::addColumn<QStringList>("opened");    // "number mode" pairs opened first
    QTest::addColumn<bool>("first_busy");       // PCI#2#8 held by another program
    QTest::addColumn<bool>("first_inspected");  // the inspector open on PCI#2#8
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("found");

    QTest::newRow("bus controller, all ready") << QStringList() << false << false << 1 << fixture::kPci28;
    QTest::newRow("tester, all ready") << QStringList() << false << false << 0x20 << fixture::kPci38;
    // 0x21 is 0x20 and 1 together. PCI#2#8 has the flag 1 but not 0x20 and is still found, so one
    // matching flag is enough and the lowest number wins.
    QTest::newRow("any of two modes") << QStringList() << false << false << 0x21 << fixture::kPci28;
    // Number 0 is open in mode 1 and so is not ready for mode 2 either; number 1 is a tester only,
    // which leaves number 2.
    QTest::newRow("first open") << QStringList{QStringLiteral("0 1")} << false << false << 2 << fixture::kUsb12;
    QTest::newRow("first busy") << QStringList() << true << false << 1 << fixture::kUsb12;
    QTest::newRow("first inspected") << QStringList() << false << true << 1 << fixture::kUsb12;
    // USB#12 is open as a terminal, not as a controller, and is passed over all the same. Finding
    // nothing gives -1, not an error.
    QTest::newRow("every bus controller open")
        << QStringList{QStringLiteral("0 1"), QStringLiteral("2 2")} << false << false << 1 << -1;
    QTest::newRow("a mode no adapter offers") << QStringList() << false << false << 0x40 << -1;
}

void DevicesTest::find_device_needs_a_ready_adapter_of_the_mode()
{
    QFETCH(QStringList, opened);
    QFETCH(bool, first_busy);
    QFETCH(bool, first_inspected);
    QFETCH(int, mode);
    QFETCH(int, found);

    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    Devices devices;
    // Each pair is split at its space: "2 2" opens number 2 in mode 2.
    for (const QString& pair : opened)
        devices.open(pair.section(QLatin1Char(' '), 0, 0).toInt(), uint16_t(pair.section(QLatin1Char(' '), 1).toInt()));
    if (first_busy) {
        fixture::ScriptedAdapters::set_busy(0, true);
        project.devices().periodic_check();
    }
    QWidget inspector;
    if (first_inspected)
        project.record("PCI#2#8")->set_inspector(&inspector);

    QCOMPARE(devices.find_device_which_support_such_mode(uint16_t(mode)), found);
    // Clears the pointer while the widget still exists: inspector is declared after project and is
    // therefore destroyed before it.
    project.record("PCI#2#8")->set_inspector(nullptr);
}

void DevicesTest::device_switched_off_by_the_user_gives_errors()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    Devices devices;
    Device* device = devices.open(fixture::kPci28, 1);
    mko::core::DeviceInfo* record = project.record("PCI#2#8");
    // Switched off under the script (the user's own switch-off is refused while the script
    // holds it; the program's end's is not): the window deletes the control.
    record->commands()->switch_off_command()->exec_admitted();
    QCOMPARE(record->control(), nullptr);

    const QString not_open = QStringLiteral("Устройство PCI#2#8 не открыто");
    // The calls below must notice the missing control before anything else: the expected error is
    // about the device, not about the file named in the argument.
    QCOMPARE(error_of([&] { device->run(); }), not_open);
    QCOMPARE(error_of([&] { device->wait_for_end(); }), not_open);
    QCOMPARE(error_of([&] { device->load_config_from_file(QStringLiteral("x.cfg")); }), not_open);
    QCOMPARE(error_of([&] { device->dump_registers(QStringLiteral("r.txt"), QIODevice::Truncate); }), not_open);
    // Unlike a foreign wrapper, this one is held, so the text names the closed device instead of
    // refusing the wrapper.
    QCOMPARE(error_of([&] { devices.close(device); }), not_open);
    QVERIFY(devices.holds(device)); // a failed close keeps the wrapper
    QCOMPARE(record->state(), mko::core::dsReady);
}

void DevicesTest::information_of_a_device_taken_out_of_the_project_gives_an_error()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // The information of the remembered adapter, as a script that asked while it was
    // plugged in keeps it once it is pulled out.
    mko::core::DeviceInfo* absent = project.record("PCI#1#7");
    QVERIFY(absent);
    // Built directly from the record, since an absent adapter has no script number for get_info()
    // to take.
    const mko::extAPI::DeviceInfo info(*absent);
    QCOMPARE(info.name(), QStringLiteral("PCI#1#7"));
    QCOMPARE(info.state(), int(mko::core::dsMissing));

    // The user forgets the device: its record is gone from the list, and so is the answer.
    QVERIFY(project.devices().remove_device(absent));
    // The text still names the device after its record has gone, so the name has to be available
    // to info without that record.
    const QString gone = QStringLiteral("Устройство PCI#1#7 больше не входит в проект");
    QCOMPARE(error_of([&] { info.name(); }), gone);
    QCOMPARE(error_of([&] { info.state(); }), gone);
    QCOMPARE(error_of([&] { info.modes(); }), gone);
}

TAVRIN_TEST_MAIN(DevicesTest)
#include "tst_devices.moc"

/*
 * Checks how a set of device commands reports to its device record and to the buttons bound to it.
 * A counting record takes the announcements, while signal spies catch what the commands emit.
 * Three of the tests read their cases from a _data table, so Qt Test runs them once per row. The
 * others pin the order in which record and button learn of a change, and the behaviour of commands
 * built with no record.
 */
#include "framework/core/device_commands.h"
#include "framework/core/device_info.h"
#include "tests/support/test_main.h"

#include <QPushButton>
#include <QSignalSpy>

#include <functional>

using mko::core::DeviceCommand;
using mko::core::DeviceCommands;

namespace {

// A device record that counts what it is asked to announce.
class CountingRecord : public mko::core::DeviceInfo {
public:
    void notify_commands_enabled_changed() override
    {
        ++enabled_announcements;
        // Calling an empty std::function throws, so the hook is tested first; tests that only
        // count leave it unset.
        if (on_enabled_announcement)
            on_enabled_announcement();
    }
    void notify_state_changed() override { ++state_announcements; }

    int enabled_announcements = 0;
    int state_announcements = 0;
    std::function<void()> on_enabled_announcement;
};

using CommandOf = DeviceCommand* (DeviceCommands::*)();

} // namespace

// Qt Test keeps table cells in QVariant, which needs this pointer-to-member type declared as a
// metatype. The macro must stand at global scope, hence after the namespace closes.
Q_DECLARE_METATYPE(CommandOf)

class DeviceCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void every_set_enabled_is_announced_data();
    void every_set_enabled_is_announced();
    void exec_emits_whatever_the_flag_data();
    void exec_emits_whatever_the_flag();
    void bound_button_shows_the_flag_at_once_data();
    void bound_button_shows_the_flag_at_once();
    void record_hears_of_a_change_before_bound_buttons();
    void set_without_record_announces_nothing();
};

void DeviceCommandsTest::every_set_enabled_is_announced_data()
{
    QTest::addColumn<CommandOf>("command_of");
    QTest::newRow("run") << &DeviceCommands::run_command;
    QTest::newRow("stop") << &DeviceCommands::stop_command;
    QTest::newRow("export") << &DeviceCommands::export_command;
    QTest::newRow("import") << &DeviceCommands::import_command;
    QTest::newRow("switch off") << &DeviceCommands::switch_off_command;
}

void DeviceCommandsTest::every_set_enabled_is_announced()
{
    QFETCH(CommandOf, command_of);
    CountingRecord record;
    // The record is declared first so that it outlives the commands that were given its address.
    DeviceCommands commands(&record);
    DeviceCommand* command = (commands.*command_of)();
    QSignalSpy changes(command, &DeviceCommand::enabled_changed);

    QVERIFY(!command->is_enabled());
    command->set_enabled(true);
    // Repeats the value on purpose: true, true, false must give three signals and three record
    // announcements, so unchanged values are not filtered out.
    command->set_enabled(true);
    command->set_enabled(false);

    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QCOMPARE(changes.at(1).at(0).toBool(), true);
    QCOMPARE(changes.at(2).at(0).toBool(), false);
    QVERIFY(!command->is_enabled());
    QCOMPARE(record.enabled_announcements, 3);
    QCOMPARE(record.state_announcements, 0);
}

void DeviceCommandsTest::exec_emits_whatever_the_flag_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("disabled") << false;
    QTest::newRow("enabled") << true;
}

void DeviceCommandsTest::exec_emits_whatever_the_flag()
{
    QFETCH(bool, enabled);
    DeviceCommands commands(nullptr);
    DeviceCommand* stop = commands.stop_command();
    stop->set_enabled(enabled);
    QSignalSpy executions(stop, &DeviceCommand::executed);

    // The disabled row expects one signal as well, so a caller that must respect the flag has to
    // check it before exec().
    stop->exec();

    QCOMPARE(executions.count(), 1);
}

void DeviceCommandsTest::bound_button_shows_the_flag_at_once_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("disabled command") << false;
    QTest::newRow("enabled command") << true;
}

void DeviceCommandsTest::bound_button_shows_the_flag_at_once()
{
    QFETCH(bool, enabled);
    DeviceCommands commands(nullptr);
    DeviceCommand* run = commands.run_command();
    run->set_enabled(enabled);
    QPushButton button;
    // Starting from the opposite state proves that binding itself sets the button. In the enabled
    // row the button goes from disabled to enabled on binding, then back to disabled with
    // set_enabled(false).
    button.setEnabled(!enabled);

    run->bind_button(&button);
    QCOMPARE(button.isEnabled(), enabled);

    run->set_enabled(!enabled);
    QCOMPARE(button.isEnabled(), !enabled);

    // Pressing the (now or still) enabled button executes the command once.
    run->set_enabled(true);
    QSignalSpy executions(run, &DeviceCommand::executed);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(executions.count(), 1);
}

void DeviceCommandsTest::record_hears_of_a_change_before_bound_buttons()
{
    CountingRecord record;
    DeviceCommands commands(&record);
    DeviceCommand* switch_off = commands.switch_off_command();
    QPushButton button;
    switch_off->bind_button(&button);
    QVERIFY(!button.isEnabled());

    // Starts as true so that the check below also fails if the hook never runs. The expected false
    // means the record was told while the button was still disabled.
    bool button_enabled_when_announced = true;
    record.on_enabled_announcement = [&] { button_enabled_when_announced = button.isEnabled(); };
    switch_off->set_enabled(true);

    QVERIFY(!button_enabled_when_announced);
    QVERIFY(button.isEnabled());
}

void DeviceCommandsTest::set_without_record_announces_nothing()
{
    DeviceCommands commands(nullptr);
    // The spy watches the object returned here while later lines fetch the command again, so the
    // test relies on export_command() returning the same object each time.
    QSignalSpy changes(commands.export_command(), &DeviceCommand::enabled_changed);

    commands.export_command()->set_enabled(true);

    QCOMPARE(changes.count(), 1);
    QVERIFY(commands.export_command()->is_enabled());
}

// The Q_OBJECT class is defined in a .cpp, so its generated moc code has to be included after it.
TAVRIN_TEST_MAIN(DeviceCommandsTest)
#include "tst_device_commands.moc"

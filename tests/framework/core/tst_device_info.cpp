/*
 * Tests the device record, which joins a hardware adapter or an instrument with its control,
 * commands, running flag and stored wishes. Fake adapters and an idle control supply the inputs
 * from which the record works out its state. Changes travel through the events of the
 * MKOApplication, so the signal tests create the application before the record and also check
 * muting and a missing application. The remaining tests cover the storage key, the sort order, the
 * XML form and the path through an open project. Records are given plain pointers to adapters,
 * instruments, windows and controls, so the tests must mind lifetimes.
 */
#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/instrument.h"
#include "framework/core/runtime_folder.h"
#include "framework/core/visa_instrument_definition.h"
#include "framework/io/archive.h"
#include "platform/os/named_lock.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QWidget>

#include <future>
#include <optional>
#include <thread>

using namespace mko::core;

namespace {

// Hardware as the device manager binds it: always present.
class FakeAdapter : public ICoreDevInfoMKO {
public:
    FakeAdapter(CoreDeviceId id, int32_t type_id, bool busy = false) : id_(id), type_id_(type_id), busy_(busy) {}
    CoreDeviceId dev_id() const override { return id_; }
    int32_t dev_type_id() const override { return type_id_; }
    // The type number appears here in decimal, whereas the storage key and the XML show it in
    // hexadecimal: 0x2604 becomes "MKO 9732" here and 2604 there.
    std::string dev_type() const override { return "MKO " + std::to_string(type_id_); }
    int16_t modes() const override { return 0x27; }
    int32_t dev_no() const override { return 0; }
    bool is_present() const override { return true; }
    bool is_busy() const override { return busy_; }

    CoreDeviceId id_;
    int32_t type_id_;
    bool busy_;
};

class TerminalConfig : public DeviceConfig {
public:
    TerminalConfig()
    {
        // Set before init_id() so that the identity carries the text of mode 2, which the key
        // expected in the last test contains.
        mode = 2;
        init_id();
    }
};

// Does nothing when told to run or stop. The state tests need only its presence, since the running
// flag is set on the record itself; the last test also has it carry a configuration.
class StubControl : public DeviceControl {
public:
    void run() override {}
    void stop() override {}
    void switch_off() override {}
    void save_trace_as_text(const QString&) override {}
    void wait_for_end() override {}
    void load_config_from_file(const QString&) override {}
};

QByteArray written(DeviceInfo& record)
{
    mko::io::DOMArchive archive;
    archive.write(record);
    return archive.to_bytes();
}

// QCOMPARE returns only from this helper on failure, so the calling test goes on to its own
// checks. For the same reason the helper has to be void.
void read_into(DeviceInfo& record, const QByteArray& xml)
{
    QBuffer buffer;
    buffer.setData(xml);
    mko::io::DOMArchive archive;
    QCOMPARE(archive.load_device(buffer), 0);
    archive.read(record);
}

// Shows as PCI#2#8: the -1 adds no third part to the text.
const CoreDeviceId kPci = CoreDeviceId::pci(CoreDeviceId::pci_number(2, 8), -1);

} // namespace

class DeviceInfoTest : public QObject {
    Q_OBJECT
private slots:
    void adapter_states_data();
    void adapter_states();
    void instrument_states();
    void set_running_announces_commands_then_state();
    void silent_while_muted_or_without_application();
    void mutes_nest_and_hold_from_any_thread();
    void unbinding_keeps_the_last_binding();
    void storage_key_data();
    void storage_key();
    void display_order();
    void stored_form_of_an_absent_adapter();
    void stored_field_texts();
    void missing_hardware_info_gives_an_initial_absent_adapter();
    void null_hardware_info_keeps_a_valid_substitute();
    void store_state_takes_mode_and_configuration();
};

// The rows fix an order of precedence. Without an adapter the state is missing, whatever else is
// set. With one, a control decides between running and paused, even when the adapter is busy or an
// inspector is set. Without a control the running flag is ignored, and a busy adapter counts as
// inspected if an inspector window is set, otherwise as busy.
void DeviceInfoTest::adapter_states_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("control");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("inspector");
    QTest::addColumn<int>("state");
    QTest::newRow("absent") << false << false << false << false << false << int(dsMissing);
    QTest::newRow("absent with control") << false << false << true << true << false << int(dsMissing);
    QTest::newRow("ready") << true << false << false << false << false << int(dsReady);
    QTest::newRow("busy") << true << true << false << false << false << int(dsBusy);
    QTest::newRow("inspected") << true << true << false << false << true << int(dsInspected);
    QTest::newRow("paused") << true << false << true << false << false << int(dsPaused);
    QTest::newRow("paused, inspector too") << true << false << true << false << true << int(dsPaused);
    QTest::newRow("running") << true << true << true << true << true << int(dsRunning);
    QTest::newRow("running flag without control") << true << false << false << true << false << int(dsReady);
}

void DeviceInfoTest::adapter_states()
{
    QFETCH(bool, bound);
    QFETCH(bool, busy);
    QFETCH(bool, control);
    QFETCH(bool, running);
    QFETCH(bool, inspector);
    QFETCH(int, state);
    FakeAdapter adapter(kPci, 0x2604, busy);
    StubControl stub;
    QWidget window;
    // Declared after the adapter, control and window it will point to, so it is destroyed before
    // them.
    DeviceInfo record;
    if (bound)
        record.set_mko_dev_info(&adapter);
    record.set_control(control ? &stub : nullptr);
    record.set_running(running);
    record.set_inspector(inspector ? &window : nullptr);
    QCOMPARE(int(record.state()), state);
    // Holds for the unbound rows too: a record that was given no hardware still counts as an
    // adapter record.
    QCOMPARE(record.dev_class(), dcMKO);
}

void DeviceInfoTest::instrument_states()
{
    VISAInstrumentDefinition definition(1, 1, 2);
    Instrument instrument(&definition);
    DeviceInfo record;
    record.set_instr(&instrument);
    QCOMPARE(record.dev_class(), dcInstr);
    QCOMPARE(record.name(), std::string("VXI#1#2"));
    QCOMPARE(record.busType(), int32_t(mko::core::btVXI));
    QCOMPARE(int(record.state()), int(dsReady));

    {
        // Takes the lock named by the definition, as another user of the instrument would. The
        // record reports busy only after update_dev() looks again, and leaving the block frees the
        // lock, so the next update gives ready.
        mko::os::NamedLock lock(user_runtime_folder(), to_qstring(definition.mutex_name()));
        QVERIFY(lock.try_lock());
        record.update_dev();
        QCOMPARE(int(record.state()), int(dsBusy));
    }
    record.update_dev();
    QCOMPARE(int(record.state()), int(dsReady));

    // No control and no running flag are set here, so the running state comes from the opened
    // instrument itself.
    QVERIFY(instrument.open()); // the test's stand-in panel program
    record.update_dev();
    QCOMPARE(int(record.state()), int(dsRunning));
    instrument.close();
    // Closing may take a while to show, so the state is polled for up to five seconds. The comma
    // expression calls update_dev() on each try, and its own parentheses keep the macro from
    // splitting it into two arguments.
    QTRY_COMPARE_WITH_TIMEOUT((record.update_dev(), int(record.state())), int(dsReady), 5000);
}

void DeviceInfoTest::set_running_announces_commands_then_state()
{
    // Must exist before the record, whose constructor already announces two command changes.
    MKOApplication application;
    QMKOEvents* events = application.events();
    QStringList order;
    connect(events, &QMKOEvents::DeviceCommandsEnabledChanged, this, [&](iface::DeviceInfo*) { order << "commands"; });
    connect(events, &QMKOEvents::DeviceStateChanged, this, [&](iface::DeviceInfo*) { order << "state"; });
    DeviceInfo record;
    QCOMPARE(order, QStringList({"commands", "commands"})); // run and switch-off enabled
    order.clear();

    QSignalSpy states(events, &QMKOEvents::DeviceStateChanged);
    record.set_running(true);
    // One call changes three commands, each announced separately, and the state signal comes last.
    // A listener to the state has by then heard of the command changes.
    QCOMPARE(order, QStringList({"commands", "commands", "commands", "state"}));
    // The signal carries the interface type, so the record's address is converted to it before the
    // comparison.
    QCOMPARE(states.at(0).at(0).value<iface::DeviceInfo*>(), static_cast<iface::DeviceInfo*>(&record));
    QVERIFY(record.is_running());
    QVERIFY(!record.commands()->run_command()->is_enabled());
    QVERIFY(!record.commands()->switch_off_command()->is_enabled());

    order.clear();
    // The two entries expected below belong to this call, one for each command, since a set is
    // announced even if the value stays the same. The four calls after it add neither a command
    // nor a state entry.
    record.set_import_export_enabled(true, false);
    record.notify_info_changed();
    record.set_control(nullptr);
    record.set_demand_state(dsRunning);
    record.set_user_name("x");
    QCOMPARE(order, QStringList({"commands", "commands"}));
    QVERIFY(record.is_import_enabled());
    QVERIFY(!record.is_export_enabled());
    // The lambdas hold the local order by reference but are tied to the test object, which lives
    // on after this method, so they are cut off here.
    disconnect(events, nullptr, this, nullptr);
}

void DeviceInfoTest::silent_while_muted_or_without_application()
{
    DeviceInfo before_application; // must not crash, nothing to announce to
    before_application.set_running(true);

    auto application = std::make_unique<MKOApplication>();
    QSignalSpy states(application->events(), &QMKOEvents::DeviceStateChanged);
    QSignalSpy commands(application->events(), &QMKOEvents::DeviceCommandsEnabledChanged);
    QSignalSpy infos(application->events(), &QMKOEvents::DeviceInfoChanged);
    // Keeps the announcements made by the record's constructor out of the counts. The optional
    // lets this mute end at a chosen point without enclosing the record in a block.
    std::optional<QMKOEvents::Mute> mute_for_creation(std::in_place, *application->events());
    DeviceInfo record;
    mute_for_creation.reset();
    {
        QMKOEvents::Mute mute(*application->events());
        record.set_running(true);
        record.set_inspector(nullptr);
        record.notify_info_changed();
    }
    // Checked after the mute has ended, so it also shows that silenced announcements are dropped
    // and not delivered late.
    QCOMPARE(states.count() + commands.count() + infos.count(), 0);

    record.notify_info_changed();
    QCOMPARE(infos.count(), 1);
    application.reset();
    record.set_running(false); // the application is gone: silent, no crash
    QVERIFY(MKOApplication::instance() == nullptr);
}

void DeviceInfoTest::mutes_nest_and_hold_from_any_thread()
{
    MKOApplication application;
    QMKOEvents& events = *application.events();
    QSignalSpy infos(&events, &QMKOEvents::DeviceInfoChanged);
    DeviceInfo record;
    {
        QMKOEvents::Mute outer(events);
        {
            // Ending the inner mute must not lift the outer one, so a plain on/off flag in the hub
            // would fail here.
            QMKOEvents::Mute inner(events);
        }
        record.notify_info_changed(); // the outer mute still holds
    }
    QCOMPARE(infos.count(), 0);

    // A trace thread may keep the hub silent while the window thread announces.
    std::promise<void> muted;
    // The two promises fix the order between threads: muted is set once the other thread's mute
    // exists, and release lets it go only after the count has been checked.
    std::promise<void> release;
    std::thread holder([&] {
        QMKOEvents::Mute mute(events);
        muted.set_value();
        release.get_future().wait();
    });
    muted.get_future().wait();
    record.notify_info_changed();
    QCOMPARE(infos.count(), 0);
    release.set_value();
    // After the join the other thread's mute is destroyed, so the next announcement is certain to
    // get through.
    holder.join();
    record.notify_info_changed();
    QCOMPARE(infos.count(), 1);
}

void DeviceInfoTest::unbinding_keeps_the_last_binding()
{
    auto adapter = std::make_unique<FakeAdapter>(kPci, 0x2604);
    DeviceInfo record;
    record.set_mko_dev_info(adapter.get());
    QVERIFY(record.mko_dev() == nullptr); // not an adapter object of the library
    const std::string key = record.id();
    // Unbinds while the adapter still exists and only then destroys it. The answers below must
    // come from data the record has kept for itself: id, name and type text stay the same, and
    // only the state turns to missing.
    record.set_mko_dev_info(nullptr);
    adapter.reset();
    QCOMPARE(record.id(), key);
    QCOMPARE(record.name(), std::string("PCI#2#8"));
    QCOMPARE(record.mko_dev_info()->dev_type(), std::string("MKO 9732"));
    QCOMPARE(int(record.state()), int(dsMissing));
}

void DeviceInfoTest::storage_key_data()
{
    QTest::addColumn<int>("type_id");
    QTest::addColumn<QString>("key");
    QTest::newRow("digits") << 0x8347 << "dev.PCI#2#8/8347";
    QTest::newRow("letters in lower case") << 0xABC << "dev.PCI#2#8/abc";
}

// The key is "dev.", the device name, a slash and the type number in lower-case hexadecimal
// without prefix or padding, so 0xABC ends in /abc.
void DeviceInfoTest::storage_key()
{
    QFETCH(int, type_id);
    QFETCH(QString, key);
    FakeAdapter adapter(kPci, type_id);
    DeviceInfo record;
    record.set_mko_dev_info(&adapter);
    QCOMPARE(to_qstring(record.id()), key);
}

void DeviceInfoTest::display_order()
{
    // Has a larger type number than the next adapter (0x2614 against 0x1101) yet must sort first,
    // which shows that the device id is compared before the type.
    FakeAdapter low(CoreDeviceId::pci(CoreDeviceId::pci_number(1, 7), -1), 0x2614);
    FakeAdapter same_id_smaller_type(kPci, 0x1101);
    FakeAdapter same_id_larger_type(kPci, 0x2604);
    FakeAdapter usb(CoreDeviceId::usb(11), 0x2620);
    DeviceInfo a, b, c, d, twin;
    a.set_mko_dev_info(&low);
    b.set_mko_dev_info(&same_id_smaller_type);
    c.set_mko_dev_info(&same_id_larger_type);
    d.set_mko_dev_info(&usb);
    twin.set_mko_dev_info(&same_id_larger_type);
    QVERIFY(a < b && b < c && c < d);
    // Two records bound to the same adapter are equivalent: neither sorts before the other.
    QVERIFY(!(c < twin) && !(twin < c));
    VISAInstrumentDefinition definition(1, 1, 2);
    Instrument instrument(&definition);
    DeviceInfo instrument_record;
    instrument_record.set_instr(&instrument);
    QVERIFY(d < instrument_record);
    // Compares through the interface as well, where an instrument must likewise not sort before an
    // adapter.
    const iface::DeviceInfo& as_interface = instrument_record;
    QVERIFY(!(as_interface < static_cast<const iface::DeviceInfo&>(a)));
}

void DeviceInfoTest::stored_form_of_an_absent_adapter()
{
    FakeAdapter vxi(CoreDeviceId::vxi(1, 2, 4), 0x8347);
    DeviceInfo record;
    record.set_mko_dev_info(&vxi);
    // From here on the record has only its kept copy of the hardware data, and that copy is what
    // gets written.
    record.set_mko_dev_info(nullptr);
    record.set_user_name(cp1251("Стенд №2"));
    record.set_demand_state(dsRunning);
    record.set_lastConfigId(mko::DevConfigID(cp1251("ОУ"), "VXI#1#2#4", 5));
    const QByteArray xml = written(record);

    DeviceInfo back;
    read_into(back, xml);
    QCOMPARE(back.id(), record.id());
    QCOMPARE(back.name(), std::string("VXI#1#2#4"));
    QCOMPARE(back.mko_dev_info()->dev_type_id(), 0x8347);
    QCOMPARE(int(back.mko_dev_info()->modes()), 0x27);
    QCOMPARE(back.mko_dev_info()->dev_type(), std::string("MKO 33607"));
    QCOMPARE(back.user_name(), cp1251("Стенд №2"));
    QCOMPARE(int(back.demand_state()), int(dsRunning));
    QCOMPARE(back.lastConfigId().key(), record.lastConfigId().key());
    QCOMPARE(int(back.state()), int(dsMissing));
    // Writing the restored record must give the same bytes, which also covers fields without a
    // check of their own above.
    QCOMPARE(written(back), xml);
}

void DeviceInfoTest::stored_field_texts()
{
    FakeAdapter vxi(CoreDeviceId::vxi(1, 2, 4), 0x8347);
    DeviceInfo record;
    record.set_mko_dev_info(&vxi);
    const QString xml = QString::fromUtf8(written(record));
    // Type number and modes are stored as hexadecimal digits without a prefix: 0x8347 as 8347 and
    // 0x27 as 27.
    QVERIFY(xml.contains(QStringLiteral("<dev_type_id_>8347</dev_type_id_>")));
    QVERIFY(xml.contains(QStringLiteral("<modes_>27</modes_>")));
    QVERIFY(xml.contains(QStringLiteral("<class>0</class>")));
    QVERIFY(xml.contains(QStringLiteral("<demand_state>2</demand_state>")));
    QVERIFY(xml.startsWith(QStringLiteral("<DeviceInfo>\n  <class>0</class>\n  <hardware_info>\n    <HardwareInfo>")));

    // "class" 1 in a file still gives an adapter record; "id" is never read.
    DeviceInfo back;
    QString edited = xml;
    edited.replace(QStringLiteral("<class>0</class>"), QStringLiteral("<class>1</class>"));
    // The planted id names a different device, while the hardware block still describes the VXI
    // adapter. The record's id must follow the hardware block.
    edited.replace(QStringLiteral("<DeviceInfo>"), QStringLiteral("<DeviceInfo id=\"dev.USB#9/1\">"));
    read_into(back, edited.toUtf8());
    QCOMPARE(back.dev_class(), dcMKO);
    QCOMPARE(back.id(), record.id());
}

void DeviceInfoTest::missing_hardware_info_gives_an_initial_absent_adapter()
{
    DeviceInfo record;
    FakeAdapter adapter(kPci, 0x2604);
    // Bound first to show that reading replaces an existing binding: with no hardware block in the
    // XML, the name falls back to PCI#0#0 and the state to missing.
    record.set_mko_dev_info(&adapter);
    read_into(record, "<DeviceInfo><demand_mode>32</demand_mode><demand_state>4</demand_state>"
                      "<demand_state>5</demand_state></DeviceInfo>");
    QCOMPARE(record.name(), std::string("PCI#0#0"));
    QCOMPARE(int(record.state()), int(dsMissing));
    // Read as decimal, unlike the stored modes; as hexadecimal the same digits would give 50.
    QCOMPARE(int(record.demand_mode()), 32);
    QCOMPARE(int(record.demand_state()), 4); // the first of two
    QCOMPARE(record.lastConfigId().confno, -1);
}

void DeviceInfoTest::null_hardware_info_keeps_a_valid_substitute()
{
    DeviceInfo record;
    read_into(record, "<DeviceInfo><hardware_info>NULL</hardware_info><user-defined-name>n</user-defined-name>"
                      "</DeviceInfo>");
    QVERIFY(record.mko_dev_info() != nullptr);
    QCOMPARE(record.name(), std::string("PCI#0#0"));
    QCOMPARE(record.user_name(), std::string("n"));
    // The substitute is written out as a real hardware block, so the NULL from the input does not
    // survive the next save.
    QVERIFY(written(record).contains("<HardwareInfo>"));
    // Reading again replaces the substitute exactly once.
    read_into(record, "<DeviceInfo><hardware_info>NULL</hardware_info></DeviceInfo>");
    QCOMPARE(int(record.state()), int(dsMissing));
}

void DeviceInfoTest::store_state_takes_mode_and_configuration()
{
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    FakeAdapter adapter(kPci, 0x2604);
    DeviceInfo record;
    record.set_mko_dev_info(&adapter);
    auto config = std::make_unique<TerminalConfig>();
    // Must come before the number is set, because a change of device id resets the number to -1.
    config->set_device_id(record.name());
    config->id.confno = 4;
    StubControl control;
    // The control takes ownership, so config is empty from here on.
    control.set_config(std::move(config));
    record.set_control(&control);
    // Adapter, control and this flag together make the state running, which store_state() then
    // records as the demanded state. The demanded mode and the last configuration come from the
    // control's configuration.
    record.set_running(true);
    record.store_state();
    QCOMPARE(int(record.demand_state()), int(dsRunning));
    QCOMPARE(int(record.demand_mode()), 2);
    QCOMPARE(record.lastConfigId().key(), cp1251("cfg.ОУ.PCI#2#8.4"));
    QVERIFY(project.workspace().is_modified());

    // The project's document holds the record under its key.
    DeviceInfo stored;
    // The lookup goes by key, which is built from the adapter's id and type, so the empty record
    // has to be bound to the same adapter first.
    stored.set_mko_dev_info(&adapter);
    project.workspace().retrieve_object(stored);
    QCOMPARE(int(stored.demand_state()), int(dsRunning));
    QCOMPARE(int(stored.demand_mode()), 2);
    QCOMPARE(stored.lastConfigId().key(), record.lastConfigId().key());
    // The control was declared after the record and is destroyed before it, so the pointer is
    // cleared while both still exist.
    record.set_control(nullptr);
}

TAVRIN_TEST_MAIN(DeviceInfoTest)
#include "tst_device_info.moc"

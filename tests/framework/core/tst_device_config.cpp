/*
 * Exercises device configurations from mode flags and identities up to storage in an open project.
 * An identity joins mode text, device id and a configuration number, and its key names the
 * configuration. The early tests check these values in memory, the middle ones their XML form
 * through DOMArchive, and the last two save and load through the project. The number ties them
 * together: it is -1 until the first save assigns one, and it falls back to -1 when the
 * configuration moves to another device.
 */
#include "framework/core/config_in_workspace.h"
#include "framework/core/base/text.h"
#include "framework/core/model/device_config.h"
#include "framework/core/model/rt_device_control_ex.h"
#include "framework/io/archive.h"
#include "tests/support/frame_config.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <QBuffer>

#include <map>

using mko::DevConfigDesc;
using mko::DevConfigID;
using fixture::FrameConfig;
using mko::core::DeviceConfig;

namespace {

// A terminal configuration whose address reaches the description only through the second base,
// RTDeviceControlEx. It declares no metaobject, which one of the tests depends on.
class TerminalConfig : public DeviceConfig, public mko::core::RTDeviceControlEx {
public:
    TerminalConfig()
    {
        mode = 2;
        init_id();
    }
    int rt_address() override { return 17; }
};

// Returns the XML as text for comparison. The parameter is a non-const reference, so a const
// object has to be copied before it can be written.
QString written(mko::io::ISerializable& object)
{
    mko::io::DOMArchive archive;
    archive.write(object);
    return QString::fromUtf8(archive.to_bytes());
}

} // namespace

class DeviceConfigTest : public QObject {
    Q_OBJECT
private slots:
    void mode_texts_data();
    void mode_texts();
    void new_configuration_is_not_stored();
    void device_change_resets_the_number();
    void key_of_an_identity();
    void description_data();
    void description();
    void description_stored_form();
    void identity_without_confno_keeps_its_number();
    void late_save_time_round_trips();
    void class_without_metaobject_cannot_be_written();
    void store_and_load_through_the_project();
    void configuration_of_another_device_becomes_new();
};

void DeviceConfigTest::mode_texts_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("bus controller") << 1 << "КШ";
    QTest::newRow("terminal") << 2 << "ОУ";
    QTest::newRow("monitor, latin") << 4 << "MT";
    QTest::newRow("tester") << 0x20 << "ТСТ";
    QTest::newRow("several terminals") << 0x40 << "31ОУ";
    QTest::newRow("two flags") << 3 << "КШ|ОУ";
    // The known bits add up to 0x67 (1, 2, 4, 0x20 and 0x40); the remaining 0x98 is dropped
    // without leaving a separator. Names follow ascending bit order.
    QTest::newRow("all and unknown bits") << 0xFF << "КШ|ОУ|MT|ТСТ|31ОУ";
    QTest::newRow("unknown bit alone") << 8 << "";
}

void DeviceConfigTest::mode_texts()
{
    QFETCH(int, flags);
    QFETCH(QString, text);
    QCOMPARE(to_qstring(mode_flags_to_text(uint16_t(flags))), text);
}

void DeviceConfigTest::new_configuration_is_not_stored()
{
    FrameConfig config;
    QCOMPARE(config.id.confno, -1);
    QCOMPARE(config.id.mode, cp1251("КШ"));
    QVERIFY(!config.is_modified());
    config.set_modified();
    QVERIFY(config.is_modified());
}

void DeviceConfigTest::device_change_resets_the_number()
{
    FrameConfig config;
    config.set_device_id("PCI#1#7");
    config.id.confno = 3;
    // Setting the same id again must keep number 3. Only a different id resets it, because a
    // number given for one device must not carry over to another.
    config.set_device_id("PCI#1#7");
    QCOMPARE(config.id.confno, 3);
    config.set_device_id("PCI#2#8");
    QCOMPARE(config.id.confno, -1);
    QCOMPARE(config.id.devId, std::string("PCI#2#8"));
    QCOMPARE(config.device_id(), std::string("PCI#2#8"));
}

void DeviceConfigTest::key_of_an_identity()
{
    const DevConfigID id(mode_flags_to_text(1), "PCI#1#7", 3);
    QCOMPARE(id.key(), cp1251("cfg.КШ.PCI#1#7.3"));
    // Spells out the stored bytes, so this check does not depend on the cp1251() helper that the
    // line above uses. The dot also ends the hex escape.
    QCOMPARE(id.key(), std::string("cfg.\xCA\xD8.PCI#1#7.3"));
}

void DeviceConfigTest::description_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<int>("rt");
    QTest::newRow("bus controller") << false << 0;
    QTest::newRow("remote terminal") << true << 17;
}

void DeviceConfigTest::description()
{
    QFETCH(bool, terminal);
    QFETCH(int, rt);
    TerminalConfig terminal_config;
    FrameConfig bc_config;
    // The two configuration classes are unrelated to each other, so one branch is cast to the
    // shared base; the other then converts to it and the reference binds to the real object
    // without slicing.
    DeviceConfig& config = terminal ? static_cast<DeviceConfig&>(terminal_config) : bc_config;
    config.name = "n";
    config.set_device_id("USB#5");
    const DevConfigDesc desc = config.desc();
    // The terminal row expects 17, the value of rt_address(); the bus controller row expects 0.
    QCOMPARE(desc.rt, rt);
    QCOMPARE(desc.name, std::string("n"));
    QCOMPARE(desc.confId.devId, std::string("USB#5"));
    QCOMPARE(desc.devtype, std::string());
}

void DeviceConfigTest::description_stored_form()
{
    DevConfigDesc desc;
    desc.confId = DevConfigID(cp1251("КШ"), "PCI#1#7", 3);
    desc.name = cp1251("Кадр");
    desc.lastSaved = 100;
    // Pins tag names, field order and indentation. The identity is nested as an object of its own,
    // and the empty devtype is still written as a pair of tags instead of being left out.
    QCOMPARE(written(desc), QStringLiteral("<DevConfigDesc>\n"
                                           "  <confId>\n"
                                           "    <DevConfigID>\n"
                                           "      <mode>КШ</mode>\n"
                                           "      <devId>PCI#1#7</devId>\n"
                                           "      <confno>3</confno>\n"
                                           "    </DevConfigID>\n"
                                           "  </confId>\n"
                                           "  <devtype></devtype>\n"
                                           "  <name>Кадр</name>\n"
                                           "  <lastSaved>100</lastSaved>\n"
                                           "  <rt>0</rt>\n"
                                           "</DevConfigDesc>\n"));
}

void DeviceConfigTest::identity_without_confno_keeps_its_number()
{
    QBuffer buffer;
    buffer.setData("<DevConfigID><mode>MT</mode><devId>PCI#2#8</devId></DevConfigID>");
    mko::io::DOMArchive archive;
    QCOMPARE(archive.load_device(buffer), 0);
    // Filled with other values beforehand to show what reading touches: mode is replaced by the
    // file's text, while 12 stays because the XML has no confno. Reading into a reused object can
    // therefore leave old values behind.
    DevConfigID id(cp1251("КШ"), "x", 12);
    archive.read(id);
    QCOMPARE(id.mode, std::string("MT"));
    QCOMPARE(id.confno, 12);
}

void DeviceConfigTest::late_save_time_round_trips()
{
    FrameConfig config;
    DevConfigDesc in;
    // One more than the largest signed 32-bit value, 2147483647. last_saved() must widen it as
    // unsigned and stay positive, although the XML holds it as the signed number -2147483648.
    // Reading that text back restores the same 32 bits.
    in.lastSaved = 0x80000000u; // January 2038
    config.set_desc(in);
    QCOMPARE(config.last_saved(), int64_t(0x80000000u));
    const DevConfigDesc desc = config.desc();
    DevConfigDesc copy = desc;
    const QString xml = written(copy);
    QVERIFY(xml.contains(QStringLiteral("<lastSaved>-2147483648</lastSaved>")));
    QBuffer buffer;
    buffer.setData(xml.toUtf8());
    mko::io::DOMArchive archive;
    QCOMPARE(archive.load_device(buffer), 0);
    DevConfigDesc back;
    archive.read(back);
    QCOMPARE(back.lastSaved, 0x80000000u);
}

void DeviceConfigTest::class_without_metaobject_cannot_be_written()
{
    TerminalConfig config; // derives from the base directly: no metaobject
    mko::io::DOMArchive archive;
    try {
        archive.write(config);
        // Reached only if write() returns normally.
        QFAIL("must throw");
    } catch (const std::runtime_error& e) {
        QCOMPARE(std::string(e.what()), std::string("Serialization method is not defined"));
    }
}

void DeviceConfigTest::store_and_load_through_the_project()
{
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    FrameConfig config;
    config.set_device_id("PCI#1#7");
    config.name = "first";
    config.frames = 5;
    config.set_modified();
    // The first save in a fresh project assigns number 0, clears the modified flag and sets the
    // save time. The identity in config is updated in place, which is why it can serve for loading
    // below.
    mko::core::save_to_workspace(config);
    QCOMPARE(config.id.confno, 0);
    QVERIFY(!config.is_modified());
    QVERIFY(config.last_saved() > 0);

    FrameConfig loaded;
    mko::core::load_from_workspace(loaded, config.id);
    QCOMPARE(loaded.frames, 5);
    QCOMPARE(loaded.name, std::string("first"));
    QCOMPARE(loaded.id.key(), config.id.key());
    QCOMPARE(loaded.device_id(), std::string("PCI#1#7"));

    // An identity the project does not know changes nothing but the device id text.
    FrameConfig untouched;
    untouched.frames = 9;
    mko::core::load_from_workspace(untouched, DevConfigID(cp1251("КШ"), "PCI#9#9", 44));
    QCOMPARE(untouched.frames, 9);
    QCOMPARE(untouched.device_id(), std::string());
}

void DeviceConfigTest::configuration_of_another_device_becomes_new()
{
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    FrameConfig original;
    original.set_device_id("PCI#1#7");
    original.frames = 1;
    mko::core::save_to_workspace(original);

    // Opening another device with that configuration: load, then take the device's identity.
    FrameConfig opened;
    mko::core::load_from_workspace(opened, original.id);
    // Loading brought in the original's identity with its number. The new device id resets that
    // number to -1, so the next save adds a second configuration instead of overwriting the first.
    opened.set_device_id("PCI#2#8");
    opened.frames = 2;
    mko::core::save_to_workspace(opened);

    // Both survive saving and reopening the project.
    QVERIFY(project.workspace().save());
    // Closing and reopening makes the loads below read what was written to disk, not what was
    // still in memory.
    project.workspace().close();
    QCOMPARE(project.workspace().open(project.file(), false), 0);
    QCOMPARE(project.workspace().list_configs(nullptr, nullptr).size(), size_t(2));
    FrameConfig first;
    mko::core::load_from_workspace(first, original.id);
    QCOMPARE(first.frames, 1);
    FrameConfig second;
    mko::core::load_from_workspace(second, opened.id);
    QCOMPARE(second.frames, 2);
    // The number is 1 although this is the first configuration of PCI#2#8, so numbers run across
    // devices within the project and do not restart for each one.
    QCOMPARE(opened.id.key(), cp1251("cfg.КШ.PCI#2#8.1"));
}

TAVRIN_TEST_MAIN(DeviceConfigTest)
#include "tst_device_config.moc"

/*
 * Checks what a DeviceItem shows for a device and how a tree sorts such items. Each row of the
 * main test describes an adapter, its hardware state and an optional open control; from these the
 * test assembles a DeviceInfo, builds an item over it and compares text, icon path and text
 * colour. Two more tests cover an instrument, a device of unknown class and the sorting order. The
 * state is set before the item is constructed, because the checks read the item without refreshing
 * it. The icons come from Qt resources, which have to be registered before the first test.
 */
#include "framework/core/base/text.h"
#include "framework/core/instrument.h"
#include "framework/core/visa_instrument_definition.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/gui_resources.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/support/stub_device_info.h"
#include "tests/support/test_main.h"

#include <QDateTime>
#include <QFile>
#include <QTreeWidget>

using namespace mko::core;

namespace {

// Unscoped, so the values convert to int for the test column and compare directly with the fetched
// int.
enum Opened { closed, paused, running };

// A local time that every time zone writes the same way.
uint32_t saved_at_5_march_2024()
{
    // Built from local time and expected back in local time, so the text is "05-03-2024 07:08:09"
    // wherever the test runs, although the number of seconds differs between time zones.
    return uint32_t(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::LocalTime).toSecsSinceEpoch());
}

// A device that is neither adapter nor instrument; it answers only what any device can.
class StrangeDevice : public fixture::StubDeviceInfo {
public:
    DeviceClass dev_class() const override { return DeviceClass(7); }
};

} // namespace

class DeviceItemTest : public QObject {
    Q_OBJECT
private slots:
    // Without the registered resources the ":/images/dev/" paths would not exist, and the file and
    // icon checks would fail.
    void initTestCase() { init_gui_resources(); }

    void adapter_text_icon_and_colour_data();
    void adapter_text_icon_and_colour();
    void instrument_and_unknown_devices();
    void order_of_items();
};

// The mode column holds the value passed to the control: 1 gives КШ, 2 ОУ, 4 MT, 0x20 ТСТ and 0x40
// 31ОУ in the text. It has no effect in the rows with closed, where no control is made.
void DeviceItemTest::adapter_text_icon_and_colour_data()
{
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("user_name");
    QTest::addColumn<QString>("hardware"); // "present", "absent", "busy", "inspected"
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("address"); // -1: a control that tells no address
    QTest::addColumn<QString>("config_name");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("grey");

    // The identity is filled up to eight characters and followed by one blank: "PCI#2#8" has
    // seven, so two blanks precede the model. The blank before the line break belongs to the text
    // and must be kept.
    const QString line1 = QStringLiteral("PCI#2#8  MKO-2604 (КШ|ОУ|MT) \n");
    QTest::newRow("missing") << "PCI#2#8" << "" << "absent" << int(closed) << 0 << 0 << "" << false
                             << line1 + "НЕ ОБНАРУЖЕНО" << "missing.png" << true;
    QTest::newRow("busy") << "PCI#2#8" << "" << "busy" << int(closed) << 0 << 0 << "" << false
                          << line1 + "ЗАНЯТО" << "busy.png" << true;
    // The quoted user name goes between the mode list and the closing blank of the first line; the
    // second line is not affected by it.
    QTest::newRow("ready, user name") << "PCI#2#8" << "Стенд" << "present" << int(closed) << 0 << 0 << "" << false
                                      << "PCI#2#8  MKO-2604 (КШ|ОУ|MT) \"Стенд\" \nОТКЛЮЧЕНО" << "ready.png"
                                      << false;
    // An inspected device has no control either, yet it gets its own text and icon instead of
    // those of a ready one, and is not grey.
    QTest::newRow("inspected") << "PCI#2#8" << "" << "inspected" << int(closed) << 0 << 0 << "" << false
                               << line1 + "ИНСПЕКТИРУЕТСЯ" << "inspecting.png" << false;
    // Nine characters exceed the width of eight, so nothing is filled up or cut and only the
    // separating blank remains.
    QTest::newRow("long name is not cut") << "PCI#12#31" << "" << "present" << int(closed) << 0 << 0 << ""
                                          << false << "PCI#12#31 MKO-2604 (КШ|ОУ|MT) \nОТКЛЮЧЕНО" << "ready.png"
                                          << false;
    // СТАНД appears when the configuration has neither a name nor a saving time; either of them
    // replaces it, as the named and saved rows show.
    QTest::newRow("paused BC, standard") << "PCI#2#8" << "" << "present" << int(paused) << 1 << 0 << "" << false
                                         << line1 + "СТОП   КШ СТАНД" << "bc_paused.png" << false;
    // The state word is filled up to seven characters: РАБ gets four blanks and СТОП three, so the
    // mode starts in the same column.
    QTest::newRow("running RT 5, standard") << "PCI#2#8" << "" << "present" << int(running) << 2 << 5 << ""
                                            << false << line1 + "РАБ    ОУ 5 СТАНД" << "rt_running.png" << false;
    // Address 0 is a real address and must be shown; it must not be taken for a missing one.
    QTest::newRow("running RT 0") << "PCI#2#8" << "" << "present" << int(running) << 2 << 0 << "" << false
                                  << line1 + "РАБ    ОУ 0 СТАНД" << "rt_running.png" << false;
    // Here the control is a PlainControl, which has no address to tell, so ОУ is followed directly
    // by the configuration part without a number.
    QTest::newRow("RT control of another kind") << "PCI#2#8" << "" << "present" << int(paused) << 2 << -1 << ""
                                                << false << line1 + "СТОП   ОУ СТАНД" << "rt_paused.png" << false;
    // The quoted name is followed by a blank even when no time comes after it.
    QTest::newRow("named, never saved") << "PCI#2#8" << "" << "present" << int(paused) << 4 << 0 << "Кадр"
                                        << false << line1 + "СТОП   MT \"Кадр\" " << "mt_paused.png" << false;
    QTest::newRow("unnamed, saved") << "PCI#2#8" << "" << "present" << int(paused) << 4 << 0 << "" << true
                                    << line1 + "СТОП   MT 05-03-2024 07:08:09" << "mt_paused.png" << false;
    QTest::newRow("named, saved") << "PCI#2#8" << "" << "present" << int(running) << 1 << 0 << "Кадр" << true
                                  << line1 + "РАБ    КШ \"Кадр\" 05-03-2024 07:08:09" << "bc_running.png" << false;
    QTest::newRow("tester running") << "PCI#2#8" << "" << "present" << int(running) << 0x20 << 0 << "" << false
                                    << line1 + "РАБ    ТСТ СТАНД" << "tst_running.png" << false;
    QTest::newRow("tester paused") << "PCI#2#8" << "" << "present" << int(paused) << 0x20 << 0 << "" << false
                                   << line1 + "СТОП   ТСТ СТАНД" << "tst_paused.png" << false;
    // The icon of this mode carries no mode prefix: plain "running.png" and "paused.png", unlike
    // "rt_running.png" for a single terminal.
    QTest::newRow("several terminals running") << "PCI#2#8" << "" << "present" << int(running) << 0x40 << 0 << ""
                                               << false << line1 + "РАБ    31ОУ СТАНД" << "running.png" << false;
    QTest::newRow("several terminals paused") << "PCI#2#8" << "" << "present" << int(paused) << 0x40 << 0 << ""
                                              << false << line1 + "СТОП   31ОУ СТАНД" << "paused.png" << false;
    // Six characters of identity, so three blanks follow. The USB rows expect the same texts as
    // PCI but put "usb_" before the icon's name.
    const QString usb1 = QStringLiteral("USB#11   MKO-2604 (КШ|ОУ|MT) \n");
    QTest::newRow("USB missing") << "USB#11" << "" << "absent" << int(closed) << 0 << 0 << "" << false
                                 << usb1 + "НЕ ОБНАРУЖЕНО" << "usb_missing.png" << true;
    QTest::newRow("USB ready") << "USB#11" << "" << "present" << int(closed) << 0 << 0 << "" << false
                               << usb1 + "ОТКЛЮЧЕНО" << "usb_ready.png" << false;
    QTest::newRow("USB tester running") << "USB#11" << "" << "present" << int(running) << 0x20 << 0 << "" << false
                                        << usb1 + "РАБ    ТСТ СТАНД" << "usb_tst_running.png" << false;
    QTest::newRow("USB several terminals") << "USB#11" << "" << "present" << int(running) << 0x40 << 0 << ""
                                           << false << usb1 + "РАБ    31ОУ СТАНД" << "usb_running.png" << false;
    // The bus prefix comes before the mode prefix in the icon's name: "vxi_" + "rt_" +
    // "paused.png".
    QTest::newRow("VXI adapter") << "VXI#1#2#3" << "" << "present" << int(paused) << 2 << 3 << "" << false
                                 << "VXI#1#2#3 MKO-2604 (КШ|ОУ|MT) \nСТОП   ОУ 3 СТАНД" << "vxi_rt_paused.png"
                                 << false;
}

// Turns the row's columns into real objects, builds one item over them and compares all it shows.
void DeviceItemTest::adapter_text_icon_and_colour()
{
    QFETCH(QString, identity);
    QFETCH(QString, user_name);
    QFETCH(QString, hardware);
    QFETCH(int, opened);
    QFETCH(int, mode);
    QFETCH(int, address);
    QFETCH(QString, config_name);
    QFETCH(bool, saved);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(bool, grey);

    // Declared before the record, which keeps a pointer to it, so the adapter is destroyed after
    // the record.
    fixture::DescribedAdapter adapter;
    adapter.id = fixture::parse_identity(identity);
    // 7 is 1 + 2 + 4, the mode values of КШ, ОУ and MT, and yields the "(КШ|ОУ|MT)" of the
    // expected texts.
    adapter.mode_flags = 7;
    // A busy adapter also counts as present here; "absent" is the only value that clears the flag.
    adapter.present = hardware != QLatin1String("absent");
    adapter.busy = hardware == QLatin1String("busy");
    DeviceInfo record;
    record.set_mko_dev_info(&adapter);
    record.set_user_name(to_std_string(user_name));
    QWidget inspector;
    if (hardware == QLatin1String("inspected"))
        record.set_inspector(&inspector);
    DeviceControl* control = nullptr;
    if (opened != closed) {
        // An address of -1 selects the control class without an address instead of storing -1 in
        // one that has it.
        if (address >= 0) {
            auto* terminal = new fixture::OpenControl(&record, uint16_t(mode));
            terminal->address = address;
            control = terminal;
        } else {
            control = new fixture::PlainControl(&record, uint16_t(mode));
        }
        // A time of 0 stands for a configuration that was never saved, and then no date is
        // expected in the text.
        fixture::describe_config(*control->config(), to_std_string(config_name), saved ? saved_at_5_march_2024() : 0);
        record.set_control(control);
        // A control alone gives the paused state; the running flag on the record makes the
        // difference between СТОП and РАБ.
        record.set_running(opened == running);
    }

    DeviceItem item(&record, nullptr);
    QCOMPARE(item.text(0), text);
    QCOMPARE(item.iconPath(), QStringLiteral(":/images/dev/") + icon);
    // A matching path does not prove that the picture exists, so the resource is looked up as
    // well, with the path as the failure message.
    QVERIFY2(QFile::exists(item.iconPath()), qPrintable(item.iconPath()));
    QVERIFY(!item.icon(0).isNull());
    QCOMPARE(item.foreground(0).color(), grey ? QColor(Qt::darkGray) : QColor(Qt::black));
    // An exact comparison: the item can be selected and is enabled, but it cannot be edited,
    // dragged or checked.
    QCOMPARE(item.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    delete control;
}

// An instrument's first line has its kind in place of the model and no mode list, and it does not
// end in a blank. The definition's numbers 1 and 2 appear in its name as VXI#1#2.
void DeviceItemTest::instrument_and_unknown_devices()
{
    VISAInstrumentDefinition definition(ikOscilloscope, 1, 2);
    Instrument instrument(&definition);
    DeviceInfo record;
    record.set_instr(&instrument);
    DeviceItem item(&record, nullptr);
    QCOMPARE(item.text(0), QStringLiteral("VXI#1#2  осциллограф\nОТКЛЮЧЕНО"));
    QCOMPARE(item.iconPath(), QStringLiteral(":/images/dev/pribor_ready.png"));
    QVERIFY(QFile::exists(item.iconPath()));
    QCOMPARE(item.foreground(0).color(), QColor(Qt::black));

    StrangeDevice strange;
    DeviceItem unknown(&strange, nullptr);
    QCOMPARE(unknown.text(0), QStringLiteral("Неопознанное устройство"));
    // For an unknown class the path stops at the directory, with no picture name, so the icon
    // cannot supply a pixmap.
    QCOMPARE(unknown.iconPath(), QStringLiteral(":/images/dev/"));
    QVERIFY(unknown.icon(0).pixmap(16, 16).isNull());
}

// Expects PCI before USB before VXI, then the numbers, then an adapter without channel before its
// channel 0, and last the type number: PCI#1#3 with 0x1101 comes before PCI#1#3 with 0x2604.
void DeviceItemTest::order_of_items()
{
    // Identity, type number; listed in an order that sorting must change.
    const QList<QPair<QString, int>> adapters = {
        {"USB#3", 0x2621}, {"PCI#1#3", 0x2604}, {"PCI#1#3", 0x1101}, {"PCI#1#2:0", 0x2604}, {"PCI#1#2", 0x2604}};
    // Owned through pointers so that the addresses stay valid while the vectors grow. The
    // declaration order matters too: the tree and its items are destroyed first, then the records
    // they point to, then the adapters behind those.
    std::vector<std::unique_ptr<fixture::DescribedAdapter>> hardware;
    std::vector<std::unique_ptr<DeviceInfo>> records;
    VISAInstrumentDefinition definition(ikMultimeter, 0, 1);
    Instrument instrument(&definition);
    QTreeWidget tree;
    {
        auto record = std::make_unique<DeviceInfo>();
        record->set_instr(&instrument);
        // The instrument is added first although it must come last, so an unsorted tree cannot
        // pass.
        tree.addTopLevelItem(new DeviceItem(record.get(), nullptr));
        records.push_back(std::move(record));
    }
    for (const auto& [identity, type] : adapters) {
        auto adapter = std::make_unique<fixture::DescribedAdapter>();
        const bool channel = identity.contains(QLatin1Char(':'));
        // Only the part before the colon is parsed: "PCI#1#2:0" is read as "PCI#1#2", and the
        // identity is then rebuilt from its number with channel 0.
        adapter->id = fixture::parse_identity(identity.section(QLatin1Char(':'), 0, 0));
        if (channel)
            adapter->id = CoreDeviceId::pci(adapter->id.number(), 0);
        adapter->type_id = type;
        auto record = std::make_unique<DeviceInfo>();
        record->set_mko_dev_info(adapter.get());
        tree.addTopLevelItem(new DeviceItem(record.get(), nullptr));
        hardware.push_back(std::move(adapter));
        records.push_back(std::move(record));
    }
    // Sorting column 0 makes the tree compare the items with each other, which is where the order
    // under test comes from.
    tree.sortItems(0, Qt::AscendingOrder);
    QStringList order;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        // Both casts are unchecked and hold because this test fills the tree with DeviceItem
        // objects over DeviceInfo records only.
        DeviceInfo* record = static_cast<DeviceInfo*>(static_cast<DeviceItem*>(tree.topLevelItem(i))->device());
        QString entry = to_qstring(record->name());
        // The type number is added in hexadecimal to tell apart adapters with the same name. The
        // instrument was given no adapter description, so it must be left out here and is listed
        // by name alone.
        if (record->dev_class() == dcMKO)
            entry += QStringLiteral("/%1").arg(record->mko_dev_info()->dev_type_id(), 0, 16);
        order << entry;
    }
    QCOMPARE(order, QStringList({"PCI#1#2/2604", "PCI#1#2:0/2604", "PCI#1#3/1101", "PCI#1#3/2604", "USB#3/2621",
                                 "VXI#0#1"}));
}

TAVRIN_TEST_MAIN(DeviceItemTest)
#include "tst_device_item.moc"

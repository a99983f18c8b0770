/*
 * Checks the restart dialog from outside: which devices it lists, how it words them, and what its
 * buttons do to their demand states. Each test opens a project, fills in fake devices, builds the
 * dialog from plain pointers to them and reads the list widget back. The dialog is not handed the
 * project, yet its title and configuration texts depend on it, so the project has to be open
 * before the dialog is built. The devices are owned by the test and have to outlive the dialog.
 */
#include "framework/core/base/text.h"
#include "framework/gui/dialogs/restart_dlg.h"
#include "tests/framework/gui/dialogs/dialog_test_helpers.h"
#include "tests/framework/gui/dialogs/fake_device.h"
#include "tests/framework/gui/dialogs/stored_configs.h"
#include "tests/support/open_project.h"
#include "tests/support/test_main.h"

#include <QListWidget>
#include <QPushButton>

#include <memory>

using fixture::child;
using fixture::FakeDevice;
using mko::core::CoreDeviceId;
using mko::core::DeviceState;

// QTest passes column values through QVariant, which needs the type known to the meta-type system.
Q_DECLARE_METATYPE(QList<int>)

namespace {

CoreDeviceId usb(uint32_t serial)
{
    return CoreDeviceId::usb(serial);
}

// Dereferences the lookup directly, so the list widget's object name in the dialog must stay
// "list".
QListWidget& list(const RestartDlg& dialog)
{
    return *child<QListWidget>(dialog, "list");
}

QStringList texts(const QListWidget& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.item(row)->text();
    return texts;
}

// The result owns nothing: the vector of unique_ptr must live as long as the dialog that receives
// these pointers.
std::vector<mko::core::iface::DeviceInfo*> pointers(const std::vector<std::unique_ptr<FakeDevice>>& devices)
{
    std::vector<mko::core::iface::DeviceInfo*> result;
    for (const auto& device : devices)
        result.push_back(device.get());
    return result;
}

} // namespace

class RestartDlgTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lists_only_open_adapters_that_do_not_run();
    void item_text_data();
    void item_text();
    void acceptance_writes_the_ticks_into_demand_states_data();
    void acceptance_writes_the_ticks_into_demand_states();
};

// Runs before the other tests, because the expected texts contain save times as UTC clock times.
void RestartDlgTest::initTestCase()
{
    fixture::use_utc_local_time();
}

void RestartDlgTest::lists_only_open_adapters_that_do_not_run()
{
    fixture::OpenProject project(QStringLiteral("стенд.mkows"));
    struct Candidate {
        uint32_t serial;
        mko::core::DeviceClass device_class;
        DeviceState state;
    };
    // Serials 1 and 8 are paused and of class dcMKO, and they alone are expected in the list.
    // Number 4 is paused but of another class; the others have the right class but another state.
    // Placing the two matches first and last also shows that the order given is kept.
    const Candidate candidates[] = {
        {1, mko::core::dcMKO, mko::core::dsPaused},     {2, mko::core::dcMKO, mko::core::dsRunning},
        {3, mko::core::dcMKO, mko::core::dsReady},      {4, mko::core::dcInstr, mko::core::dsPaused},
        {5, mko::core::dcMKO, mko::core::dsMissing},    {6, mko::core::dcMKO, mko::core::dsBusy},
        {7, mko::core::dcMKO, mko::core::dsInspected},  {8, mko::core::dcMKO, mko::core::dsPaused},
    };
    std::vector<std::unique_ptr<FakeDevice>> devices;
    for (const Candidate& candidate : candidates) {
        devices.push_back(std::make_unique<FakeDevice>(usb(candidate.serial)));
        devices.back()->device_class = candidate.device_class;
        devices.back()->current_state = candidate.state;
    }
    RestartDlg dialog(pointers(devices), nullptr);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("стенд - Автозапуск - TAVRIN"));
    // The mode in the text comes from the fake's default demanded mode 2, shown as "ОУ".
    QCOMPARE(texts(list(dialog)), (QStringList{"USB#1 ОУ", "USB#8 ОУ"}));
    // The whole flag set is compared, so an item that became editable or draggable would fail as
    // well.
    for (int row = 0; row < list(dialog).count(); ++row)
        QCOMPARE(list(dialog).item(row)->flags(),
                 Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
}

void RestartDlgTest::item_text_data()
{
    QTest::addColumn<QString>("user_name");
    QTest::addColumn<int>("demand_mode");
    QTest::addColumn<QString>("last_config"); // "none", "stored" or "gone"
    QTest::addColumn<QString>("config_name");
    QTest::addColumn<QString>("text");

    // Optional parts drop out of the text without leaving a gap: no user name, no quotes; no
    // stored configuration, no date. The mode is worded from the demanded mode, for example 0x20
    // as "ТСТ".
    QTest::newRow("bare") << "" << 2 << "none" << "" << "PCI#2#8 ОУ";
    QTest::newRow("user name") << "Борт" << 1 << "none" << "" << "PCI#2#8 \"Борт\" КШ";
    QTest::newRow("named configuration") << "Борт" << 4 << "stored" << "Обзор"
                                         << "PCI#2#8 \"Борт\" MT 13-09-2020 12:26:40 \"Обзор\"";
    QTest::newRow("nameless configuration") << "" << 0x20 << "stored" << "" << "PCI#2#8 ТСТ 13-09-2020 12:26:40";
    // Same text as the bare row: an identifier that leads to no stored configuration adds neither
    // date nor name.
    QTest::newRow("configuration no longer stored") << "" << 2 << "gone" << "Обзор" << "PCI#2#8 ОУ";
}

void RestartDlgTest::item_text()
{
    QFETCH(QString, user_name);
    QFETCH(int, demand_mode);
    QFETCH(QString, last_config);
    QFETCH(QString, config_name);
    QFETCH(QString, text);

    fixture::OpenProject project;
    FakeDevice device(CoreDeviceId::pci(CoreDeviceId::pci_number(2, 8), -1));
    device.user_defined_name = to_std_string(user_name);
    device.demanded_mode = uint16_t(demand_mode);
    // With "none" the identifier stays as default-constructed. With "gone" the configuration is
    // stored first and then removed, so the device holds a well-formed identifier that the project
    // can no longer resolve.
    if (last_config != QLatin1String("none")) {
        fixture::StoredConfig stored;
        stored.mode = uint16_t(demand_mode);
        stored.device = device.name();
        stored.name = to_std_string(config_name);
        stored.saved = 1600000000; // 13-09-2020 12:26:40 UTC
        device.last_config = fixture::store(project.workspace(), stored);
        if (last_config == QLatin1String("gone"))
            project.workspace().remove_config(device.last_config);
    }
    RestartDlg dialog({&device}, nullptr);
    QCOMPARE(texts(list(dialog)), QStringList(text));
}

void RestartDlgTest::acceptance_writes_the_ticks_into_demand_states_data()
{
    QTest::addColumn<QList<int>>("demands");  // of the two listed devices
    QTest::addColumn<QList<int>>("toggled");  // rows the user ticks or unticks
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("expected"); // demand states afterwards

    // A demand state of 5 is shown ticked and 4 unticked, and accepting writes the same two
    // numbers back. So {5, 5} with both rows toggled ends as {4, 4}.
    QTest::newRow("everything unticked") << QList<int>{5, 5} << QList<int>{0, 1} << "btnOk" << QList<int>{4, 4};
    QTest::newRow("ticks accepted as shown") << QList<int>{5, 4} << QList<int>{} << "btnOk" << QList<int>{5, 4};
    QTest::newRow("newly ticked") << QList<int>{4, 4} << QList<int>{1} << "btnOk" << QList<int>{4, 5};
    // Both ticks are flipped before cancelling, which would give {4, 5} if the dialog wrote them;
    // the expected {5, 4} shows that it does not.
    QTest::newRow("cancel keeps everything") << QList<int>{5, 4} << QList<int>{0, 1} << "btnCancel"
                                             << QList<int>{5, 4};
}

void RestartDlgTest::acceptance_writes_the_ticks_into_demand_states()
{
    QFETCH(QList<int>, demands);
    QFETCH(QList<int>, toggled);
    QFETCH(QString, button);
    QFETCH(QList<int>, expected);

    fixture::OpenProject project;
    std::vector<std::unique_ptr<FakeDevice>> devices;
    for (int i = 0; i < demands.size(); ++i) {
        // The fake's state is paused by default, so these devices are listed, in the order of the
        // demands: row i belongs to devices[i].
        devices.push_back(std::make_unique<FakeDevice>(usb(uint32_t(i + 1))));
        devices.back()->demand = DeviceState(demands.at(i));
    }
    // A running device is not listed, and acceptance leaves its demand state alone.
    devices.push_back(std::make_unique<FakeDevice>(usb(99)));
    devices.back()->current_state = mko::core::dsRunning;
    devices.back()->demand = mko::core::dsRunning;

    RestartDlg dialog(pointers(devices), nullptr);
    // One fewer than the devices passed in, since the running one is left out.
    QCOMPARE(list(dialog).count(), demands.size());
    for (int row = 0; row < demands.size(); ++row)
        QCOMPARE(list(dialog).item(row)->checkState(), demands.at(row) == 5 ? Qt::Checked : Qt::Unchecked);

    // Flips the box in the widget only; the devices are not looked at until a button has been
    // clicked.
    for (int row : toggled) {
        QListWidgetItem* item = list(dialog).item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);

    // Covers just the listed devices. The running one sits behind them at the end of the vector
    // and is compared separately.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(int(devices.at(size_t(i))->demand_state()), expected.at(i));
    QCOMPARE(devices.back()->demand_state(), mko::core::dsRunning);
}

// The test class is declared in a .cpp file, so the moc output has to be included here, after the
// declaration.
TAVRIN_TEST_MAIN(RestartDlgTest)
#include "tst_restart_dlg.moc"

// A device opened from the tree with its real window, whose start button has it open the
// adapter anew with other flags and the emulated adapter refuses: the failure is told once,
// and once the button's code has returned the device is switched off whole: no control,
// no window, the tree's item as it was before the device was opened, no control left alive.

#include "framework/core/MKOApplication.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"
#include "framework/io/project/workspace.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/open_project.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include "varnix3_emu.h"

using namespace mko::core;

namespace {

// The configuration asks for the adapter's memory cut to 4K words: the start opens the
// adapter anew with that flag.
void ask_for_cut_memory(DeviceConfig& config)
{
    if (auto* controller = dynamic_cast<BcConfig*>(&config))
        controller->commonconf.ramCutTo4kw = true;
    else if (auto* terminal = dynamic_cast<RTConfig*>(&config))
        terminal->ComConf_->ramCutTo4kw = true;
    else if (auto* monitor = dynamic_cast<MTConfig*>(&config))
        monitor->comConf_.ramCutTo4kw = true;
}

} // namespace

class DeviceLostWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        vx3emu_reset_library();
        set_cash_option(CashOption::automatic);
    }
    void start_button_of_a_device_that_lost_its_adapter_data();
    void start_button_of_a_device_that_lost_its_adapter();
};

void DeviceLostWindowTest::start_button_of_a_device_that_lost_its_adapter_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<int>("adapter");
    QTest::addColumn<QString>("button"); // the window's start button
    QTest::addColumn<QString>("told");   // the failure, as the user is told it

    QTest::newRow("bus controller") << uint16_t(1) << int(fixture::kBcDevice) << "start"
                                    << "Устройство потеряно.\nOpen(1): MSP: [13] UNSUPPORTED_FUNCTION";
    QTest::newRow("remote terminal") << uint16_t(2) << int(fixture::kRtDevice) << "startButton"
                                     << "Устройство потеряно.\nOpen(2): MSP: [13] UNSUPPORTED_FUNCTION";
    QTest::newRow("monitor") << uint16_t(4) << int(fixture::kMtDevice) << "startBtn_"
                             << "Смена банка памяти не удалась: UNSUPPORTED_FUNCTION";
}

void DeviceLostWindowTest::start_button_of_a_device_that_lost_its_adapter()
{
    QFETCH(uint16_t, mode);
    QFETCH(int, adapter);
    QFETCH(QString, button);
    QFETCH(QString, told);

    fixture::start_simulated_bus();
    fixture::OpenProject project;
    QVERIFY(project.is_open());
    QVERIFY(project.application().init());
    MainWindow window;
    DeviceInfo* record = fixture::record_of_adapter(*project.application().device_mgr(), adapter);
    QVERIFY(record);
    DeviceItem* item = window.deviceTree()->findItem(record);
    QVERIFY(item);
    const QString closed_text = item->text(0);
    const QString closed_icon = item->iconPath();
    const int controls_before = DeviceControl::live_count();

    mko::DevConfigID config("", "", -1);
    QVERIFY(window.deviceTree()->openDevice(record, mode, &config, false));
    QVERIFY(item->text(0) != closed_text || item->iconPath() != closed_icon);
    QPointer<DeviceWindow> device_window = record->control()->window();
    QVERIFY(device_window);
    ask_for_cut_memory(*record->control()->config());
    auto* start = device_window->findChild<QAbstractButton*>(button);
    QVERIFY(start && start->isEnabled());

    fixture::RecordedMessages messages;
    fixture::ScopedOutputSink sink(&messages);
    QStringList boxes;
    fixture::ScopedCriticalBox box([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    // The next open of the adapter is the start's: the adapter refuses it.
    QCOMPARE(vx3emu_fail_call("msp_OpenEx", 13, 1, 0), 0);
    start->click();
    // Back in the event loop, past the button's code.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(messages.texts + boxes, QStringList{told});
    QCOMPARE(record->control(), nullptr);
    QVERIFY(device_window.isNull());
    QCOMPARE(int(record->state()), int(dsReady));
    QCOMPARE(item->text(0), closed_text);
    QCOMPARE(item->iconPath(), closed_icon);
    QCOMPARE(DeviceControl::live_count(), controls_before);

    // The project file on disk keeps the device closed, with the configuration it was open
    // with stored and named as its last.
    QTemporaryDir copy_dir;
    const QString copy = copy_dir.filePath(QStringLiteral("copy.mkows"));
    QVERIFY(QFile::copy(project.file(), copy));
    mko::io::Workspace stored;
    QCOMPARE(stored.open(copy, false), 0);
    bool found = false;
    for (const auto& stored_record : stored.read_devices()) {
        auto& device = static_cast<DeviceInfo&>(*stored_record);
        if (device.id() != record->id())
            continue;
        found = true;
        QCOMPARE(int(device.demand_state()), int(dsReady));
        QVERIFY(device.lastConfigId().confno != -1);
        QVERIFY(stored.find_config(device.lastConfigId()));
    }
    QVERIFY(found);

    // The device opens again with a control of its own, and runs.
    QVERIFY(window.deviceTree()->openDevice(record, mode, &config, false));
    QVERIFY(record->control());
    record->control()->switch_off();
    QCOMPARE(DeviceControl::live_count(), controls_before);
}

TAVRIN_TEST_MAIN(DeviceLostWindowTest)
#include "tst_device_lost_window.moc"

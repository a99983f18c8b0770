/*
 * Ties the activity collector to at most one device at a time and shows its counts in a toolbar
 * button and statistics windows. A choice in the device list or the bus window ends in
 * setDeviceRegister(), which finds the device, lets go of the previous one, attaches the collector
 * and saves the identity in the project settings. The collector's deviceId() is the shared record
 * of who is registered, and an empty text means nobody. Device events update the collector's state
 * and rebuild the list. The state codes passed on are 0 for running, 1 for stopped and 2 for no
 * device.
 */
#include "shared/activity/control.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/model/mode_flags.h"
#include "shared/activity/collector.h"
#include "shared/activity/statwindow.h"
#include "shared/gui/activ_btn.h"

#include <QAction>
#include <QComboBox>
#include <QSettings>
#include <QToolBar>

using mko::core::iface::DeviceInfo;

namespace {

const char kCurDevIdKey[] = "/shared/activity/control/curdevid";

constexpr uint16_t kModeBusController = 0x1;
constexpr uint16_t kModeMonitor = 0x4;
constexpr uint16_t kStatisticsModes = kModeBusController | kModeMonitor;

using mko::core::application;

QString device_id_text(const DeviceInfo& device)
{
    const mko::core::ICoreDevInfoMKO* hardware = device.mko_dev_info();
    return hardware ? to_qstring(hardware->dev_id().to_string()) : QString();
}

// The first adapter device of the project with that identity text, or null.
DeviceInfo* find_device(const QString& devId, bool statisticsModeOnly)
{
    mko::core::DeviceMgr* devices = application().device_mgr();
    for (int i = 0; i < devices->device_count(); ++i) {
        DeviceInfo* device = devices->device_at(i);
        if (device->dev_class() != mko::core::dcMKO)
            continue;
        // restart() sets the flag to pass quietly over a device that is not open for statistics.
        // setDeviceRegister() leaves it off, so that it still finds such a device and can explain
        // the mode to the user.
        if (statisticsModeOnly && !(device->current_mode() & kStatisticsModes))
            continue;
        if (device_id_text(*device) == devId)
            return device;
    }
    return nullptr;
}

// The statistics source of the device's control, or null (closed, or a mode without).
IBusStatSource* statistics_source(const DeviceInfo& device)
{
    // dynamic_cast turns a null control into null, so a closed device needs no test of its own.
    return dynamic_cast<IBusStatSource*>(device.control());
}

} // namespace

// The collector is a QObject child of this control, so it is deleted only after the destructor
// body has removed the windows that show its statistics. The terminal windows start as empty slots
// and are created on demand.
ActivityIndicatorControl::ActivityIndicatorControl(QWidget* parent)
    : QObject(parent), collector_(new ActivityCollector(this)), rtWindows_(size_t(ActivityCollector::RT_NUM))
{
    MKO_CHECK(parent != NULL);
    mko::core::QMKOEvents* events = application().events();
    connect(events, &mko::core::QMKOEvents::DeviceStateChanged, this, &ActivityIndicatorControl::DeviceStateChanged);
    connect(events, &mko::core::QMKOEvents::DeviceCommandsEnabledChanged, this,
            &ActivityIndicatorControl::DeviceCommandsEnabledChanged);
}

// detachFromDevice() finds the device through the application, so it is skipped when the
// application object is already gone. UnregisterCollector() would be the wrong call here, because
// it saves an empty identity.
ActivityIndicatorControl::~ActivityIndicatorControl()
{
    // A device that still runs would feed a collector that is gone: its watcher lets go
    // of it first. The settings keep the device for the next start.
    if (mko::core::MKOApplication::instance())
        detachFromDevice();
    if (statWindow_) {
        qDebug("%s: close stat window", "ActivityIndicatorControl::~ActivityIndicatorControl");
        statWindow_->close();
    }
    // The windows show statistics of the collector that goes with this control: they
    // must not outlive it.
    delete statWindow_;
    for (QPointer<ActivityStatWindow>& window : rtWindows_)
        delete window;
}

QWidget* ActivityIndicatorControl::parentWindow() const
{
    return qobject_cast<QWidget*>(parent());
}

// Null until showDetailsForRT() has created the window, and null again once that window is
// deleted, because the slot is a QPointer.
ActivityStatWindow* ActivityIndicatorControl::rtWindow(int rt) const
{
    MKO_CHECK(0 <= rt && rt < ActivityCollector::RT_NUM);
    return rtWindows_[size_t(rt)];
}

QAction* ActivityIndicatorControl::addToToolBar(QToolBar* toolBar)
{
    auto* button = new ActivityButton(toolBar);
    button->setFramed(false);
    connect(button, &ActivityButton::click, this, &ActivityIndicatorControl::showStatWindow);
    ActivityDetailedStat& bus = collector_->busStat();
    connect(&bus, &ActivityDetailedStat::lastActivityChanged, button, &ActivityButton::setActivityClassRim);
    connect(&bus, &ActivityDetailedStat::totalActivityChanged, button, &ActivityButton::setActivityClassCenter);
    toolBar->addWidget(button);

    cbDevList_ = new QComboBox(toolBar);
    connect(cbDevList_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ActivityIndicatorControl::curDevChanged);
    // Must come after cbDevList_ is set, because reFillDevList() returns at once without a list.
    reFillDevList();
    return toolBar->addWidget(cbDevList_);
}

void ActivityIndicatorControl::reFillDevList()
{
    qDebug("%s: reFillDevList BEGIN", "ActivityIndicatorControl::reFillDevList");
    if (!cbDevList_)
        return;
    // Clearing and filling change the current index. Unblocked, the first added entry would call
    // curDevChanged(0) and unregister the device.
    cbDevList_->blockSignals(true);
    cbDevList_->clear();
    // This entry must stay at index 0: curDevChanged() takes that index as the wish to unregister.
    cbDevList_->addItem(tr("Не выбрано устройство"), QString());
    int current = 0;
    mko::core::DeviceMgr* devices = application().device_mgr();
    for (int i = 0; i < devices->device_count(); ++i) {
        DeviceInfo* device = devices->device_at(i);
        const uint16_t mode = device->current_mode();
        // Only adapter devices open as bus controller or monitor are offered; for example, mode
        // 0x4 passes and mode 0 does not.
        if (device->dev_class() != mko::core::dcMKO || !(mode & kStatisticsModes))
            continue;
        const QString id = device_id_text(*device);
        // The text is for the user; the identity travels as item data, which curDevChanged() reads
        // back.
        cbDevList_->addItem(QStringLiteral("%1 %2 %3")
                                .arg(id, to_qstring(mode_flags_to_text(mode)),
                                     to_qstring(device->user_name())),
                            id);
        if (id == collector_->deviceId())
            current = cbDevList_->count() - 1;
    }
    cbDevList_->blockSignals(false);
    // The list already stands at index 0 after filling, so a signal goes out only for a higher
    // index. curDevChanged() then passes the registered identity to setDeviceRegister(), which
    // returns at once because nothing changes. If the registered device is not listed, index 0 is
    // shown without unregistering it.
    cbDevList_->setCurrentIndex(current);
    if (statWindow_)
        statWindow_->reFillDevList();
}

void ActivityIndicatorControl::curDevChanged(int idx)
{
    MKO_CHECK(cbDevList_ != NULL);
    if (idx == 0) {
        UnregisterCollector();
        return;
    }
    const QString devId = cbDevList_->itemData(idx).toString();
    qDebug("%s: devId |%s|", "ActivityIndicatorControl::curDevChanged", qUtf8Printable(devId));
    setDeviceRegister(devId, true);
}

// With `registr` false the identity is not looked at: whichever device is registered is let go.
void ActivityIndicatorControl::setDeviceRegister(const QString& devId, bool registr)
{
    if (!registr) {
        UnregisterCollector();
        return;
    }
    // Besides saving a needless detach and attach, this ends the round trip that reFillDevList()
    // starts when it selects the registered device.
    if (devId == collector_->deviceId())
        return;
    DeviceInfo* device = find_device(devId, false);
    IBusStatSource* source = device ? statistics_source(*device) : nullptr;
    // The source is known before anything is detached, so a choice that fails leaves the previous
    // device registered.
    if (source) {
        RegisterCollector(*source);
        save();
        return;
    }
    // The hint on the mode helps only for a device that is open in another mode.
    const QString reason = device && device->control() && !(device->current_mode() & kStatisticsModes)
                               ? tr("\nУстройство должно быть открыто в режиме КШ или Монитора.")
                               : QString();
    mko::core::show_critical_box(parentWindow(), tr("Ошибка"),
                                 tr("Не могу подключиться к %1 для снятия статистики.%2").arg(devId, reason));
}

void ActivityIndicatorControl::RegisterCollector(IBusStatSource& source)
{
    qDebug("%s: BEGIN", "void __thiscall ActivityIndicatorControl::RegisterCollector(class IBusStatSource &)");
    // This also saves an empty identity, which is why setDeviceRegister() calls save() after
    // registering.
    UnregisterCollector();
    DeviceInfo* device = source.deviceInfo();
    MKO_CHECK(device != NULL);
    // Id and mode change only while no watcher can read them.
    collector_->setDevice(device_id_text(*device), device->current_mode());
    collector_->stateChanged(device->is_running() ? 0 : 1);
    // Attached last, so the first message finds identity, mode and state in place.
    source.attachCollector(collector_);
}

// Lets go of the registered device and saves that there is none. With nothing registered it skips
// the detach and the state change but still saves the empty identity.
void ActivityIndicatorControl::UnregisterCollector()
{
    MKO_CHECK(collector_ != NULL);
    if (!collector_->deviceId().isEmpty()) {
        const bool detached = detachFromDevice();
        MKO_CHECK(detached); // a registered device that is open keeps its source
        collector_->stateChanged(2);
    }
    // Cleared only after the detach, because detachFromDevice() finds the device by this identity.
    collector_->setDevice(QString(), 0);
    save();
}

// True means that nothing is left attached: the source was told, no device was registered, or the
// device is no longer in the project. False means that the device is there but its control offers
// no statistics source.
bool ActivityIndicatorControl::detachFromDevice()
{
    if (collector_->deviceId().isEmpty())
        return true;
    DeviceInfo* device = find_device(collector_->deviceId(), false);
    if (!device)
        return true;
    IBusStatSource* prevSrc = statistics_source(*device);
    if (!prevSrc)
        return false;
    prevSrc->detachCollector(collector_);
    return true;
}

// An empty identity is written as well; restart() reads it as no device to attach.
void ActivityIndicatorControl::save()
{
    const QString id = collector_->deviceId();
    qDebug("%s: BEGIN, curDevId: %s", "ActivityIndicatorControl::save", qUtf8Printable(id));
    application().projectSettings()->setValue(QLatin1String(kCurDevIdKey), id);
}

void ActivityIndicatorControl::restart()
{
    qDebug("%s: BEGIN", "void __thiscall ActivityIndicatorControl::restart(void)");
    const QString devId = application().projectSettings()->value(QLatin1String(kCurDevIdKey)).toString();
    qDebug("%s: curDevId: %s", "void __thiscall ActivityIndicatorControl::restart(void)", qUtf8Printable(devId));
    // A saved device that is missing or not open in a suitable mode is passed over without a
    // message, and the setting stays for a later call.
    if (devId.isEmpty() || !find_device(devId, true))
        return;
    setDeviceRegister(devId, true);
    reFillDevList();
}

// Follows the registered device through closing, starting and stopping; for other devices only the
// list is rebuilt.
void ActivityIndicatorControl::DeviceStateChanged(DeviceInfo* devInfo)
{
    qDebug("%s: begin",
           "void __thiscall ActivityIndicatorControl::DeviceStateChanged(class mko::core::iface::DeviceInfo *)");
    MKO_CHECK(devInfo != NULL);
    if (devInfo->dev_class() == mko::core::dcMKO && !collector_->deviceId().isEmpty()
        && device_id_text(*devInfo) == collector_->deviceId()) {
        // UnregisterCollector() cannot be used for a closed device: without a control there is no
        // source to detach from, and its check on the detach would fail.
        if (!devInfo->control()) {
            // Closed: the settings keep the device, so that restart() finds it again.
            collector_->stateChanged(2);
            collector_->setDevice(QString(), 0);
        } else if (devInfo->is_running()) {
            collector_->stateChanged(0);
        } else if (!(collector_->deviceMode() & kModeBusController)) {
            // A stopped bus controller keeps showing what its last run did.
            collector_->stateChanged(1);
        }
    }
    // Comes after the state handling, so the list is built with the identity as it stands now,
    // already empty if the registered device has closed.
    reFillDevList();
}

void ActivityIndicatorControl::DeviceCommandsEnabledChanged(DeviceInfo* devInfo)
{
    qDebug("%s: begin", "ActivityIndicatorControl::DeviceCommandsEnabledChanged");
    MKO_CHECK(devInfo != NULL);
    reFillDevList();
}

// The rebuild brings the list back to its first entry, since the request came from a window and
// not from the list.
void ActivityIndicatorControl::unRegisterCurrent()
{
    UnregisterCollector();
    reFillDevList();
}

// Without a registered device this does nothing, so the counts of the last device stay on view
// after it has closed.
void ActivityIndicatorControl::clickClearStat()
{
    if (!collector_->deviceId().isEmpty())
        collector_->clearAll();
}

// The window is created on first use and shown again afterwards, so its signals are connected once
// and not at each call.
void ActivityIndicatorControl::showStatWindow()
{
    qDebug("%s: BEGIN", "ActivityIndicatorControl::showStatWindow");
    if (!statWindow_) {
        statWindow_ = new ActivityStatWindow(&collector_->busStat(), parentWindow());
        statWindow_->setTitle(tr("Общая активность: "));
        connect(statWindow_, &ActivityStatWindow::deviceWasChecked, this, &ActivityIndicatorControl::setDeviceRegister);
        connect(statWindow_, &ActivityStatWindow::unregistierCurrent, this,
                &ActivityIndicatorControl::unRegisterCurrent);
        connect(statWindow_, &ActivityStatWindow::clickClearStat, this, &ActivityIndicatorControl::clickClearStat);
        connect(statWindow_, &ActivityStatWindow::showDetailsForRT, this, &ActivityIndicatorControl::showDetailsForRT);
    }
    statWindow_->show();
}

void ActivityIndicatorControl::hideStatWindow()
{
    if (statWindow_)
        statWindow_->hide();
}

bool ActivityIndicatorControl::isStatWindowVisible() const
{
    return statWindow_ && statWindow_->isVisible();
}

void ActivityIndicatorControl::showDetailsForRT(int RT)
{
    qDebug("%s: RT %d: BEGIN", "ActivityIndicatorControl::showDetailsForRT", RT);
    MKO_CHECK(0 <= RT && RT < ActivityCollector::RT_NUM);
    // A reference to the slot, so the window created below is stored in it and found again by
    // rtWindow() and the destructor.
    QPointer<ActivityStatWindow>& window = rtWindows_[size_t(RT)];
    if (!window) {
        window = new ActivityStatWindow(&collector_->rtStat(RT), parentWindow());
        window->setTitle(tr("Активность ОУ № %1").arg(RT));
        connect(window, &ActivityStatWindow::unregistierCurrent, this, &ActivityIndicatorControl::unRegisterCurrent);
        // Clearing from a terminal's window clears the whole collector, that is the bus and all 32
        // terminals, not just this one.
        connect(window, &ActivityStatWindow::clickClearStat, this, &ActivityIndicatorControl::clickClearStat);
    }
    window->show();
}

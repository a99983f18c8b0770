#pragma once
// The hub of application-wide device signals: device records announce, the device tree,
// the main window and the activity indicator listen.

#include <QObject>

namespace mko::core {

namespace iface {
class DeviceInfo;
}

class QMKOEvents : public QObject {
    Q_OBJECT
public:
    void notifyDeviceStateChanged(iface::DeviceInfo* info) { emit DeviceStateChanged(info); }
    void notifyDeviceCommandsEnabledChanged(iface::DeviceInfo* info) { emit DeviceCommandsEnabledChanged(info); }
    void notifyDeviceInfoChanged(iface::DeviceInfo* info) { emit DeviceInfoChanged(info); }

signals:
    void DeviceStateChanged(mko::core::iface::DeviceInfo* info);
    void DeviceCommandsEnabledChanged(mko::core::iface::DeviceInfo* info);
    void DeviceInfoChanged(mko::core::iface::DeviceInfo* info);
};

} // namespace mko::core

#pragma once
// The hub of application-wide device signals: device records announce, the device tree,
// the main window and the activity indicator listen.

#include <QObject>

#include <atomic>

namespace mko::core {

namespace iface {
class DeviceInfo;
}

class QMKOEvents : public QObject {
    Q_OBJECT
public:
    // Keeps the hub silent while it lives, for instance while the device manager binds a
    // project's records to the hardware again. Mutes nest; any thread may hold one.
    class Mute {
    public:
        explicit Mute(QMKOEvents& events) : events_(events) { ++events_.mute_depth_; }
        ~Mute() { --events_.mute_depth_; }
        Mute(const Mute&) = delete;
        Mute& operator=(const Mute&) = delete;

    private:
        QMKOEvents& events_;
    };

    bool is_muted() const { return mute_depth_.load() > 0; }

    void notifyDeviceStateChanged(iface::DeviceInfo* info)
    {
        if (!is_muted())
            emit DeviceStateChanged(info);
    }
    void notifyDeviceCommandsEnabledChanged(iface::DeviceInfo* info)
    {
        if (!is_muted())
            emit DeviceCommandsEnabledChanged(info);
    }
    void notifyDeviceInfoChanged(iface::DeviceInfo* info)
    {
        if (!is_muted())
            emit DeviceInfoChanged(info);
    }

signals:
    void DeviceStateChanged(mko::core::iface::DeviceInfo* info);
    void DeviceCommandsEnabledChanged(mko::core::iface::DeviceInfo* info);
    void DeviceInfoChanged(mko::core::iface::DeviceInfo* info);

private:
    std::atomic<int> mute_depth_{0};
};

} // namespace mko::core

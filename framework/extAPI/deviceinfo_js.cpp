#include "framework/extAPI/deviceinfo_js.h"

#include "framework/extAPI/devices.h"

namespace mko::extAPI {

DeviceInfoJS::JDeviceState script_state(int core_state)
{
    switch (core_state) {
    case 0: return DeviceInfoJS::dsMissing;
    case 1: return DeviceInfoJS::dsBusy;
    case 2:
    case 3: return DeviceInfoJS::dsReady;
    case 4: return DeviceInfoJS::dsPaused;
    case 5: return DeviceInfoJS::dsRunning;
    }
    Q_ASSERT_X(false, "script_state", "unknown device state");
    return DeviceInfoJS::dsMissing;
}

DeviceInfoJS::DeviceInfoJS(DeviceInfo* info, QObject* parent)
    : QObject(parent), info_(info)
{
}

DeviceInfoJS::JDeviceState DeviceInfoJS::state() const
{
    return script_state(info_->state());
}

QString DeviceInfoJS::name() const
{
    return info_->name();
}

DeviceInfoJS::JBusType DeviceInfoJS::bus_type() const
{
    return static_cast<JBusType>(info_->bus_type());
}

int DeviceInfoJS::mko_device_type() const
{
    return info_->mko_device_type();
}

int DeviceInfoJS::modes() const
{
    return info_->modes();
}

} // namespace mko::extAPI

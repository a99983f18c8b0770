#pragma once
// The control of a device that is open in a mode: it ties the opened adapter, the device
// record, the configuration and the window together and owns the last two.

#include "framework/extAPI/idevice_control.h"

namespace mko::core {

class CoreDevice;
class DeviceConfig;
class DeviceWindow;
namespace iface {
class DeviceInfo;
}

class DeviceControl : public mko::extAPI::IDeviceControl {
public:
    DeviceControl() = default;
    DeviceControl(CoreDevice* device, iface::DeviceInfo* info, DeviceConfig* config, DeviceWindow* win)
        : device(device), info(info), config(config), win(win) {}

    // Read directly by the record, the window and the device manager.
    CoreDevice* device = nullptr;     // not owned, closed by the control
    iface::DeviceInfo* info = nullptr; // not owned
    DeviceConfig* config = nullptr;   // owned
    DeviceWindow* win = nullptr;      // owned
};

} // namespace mko::core

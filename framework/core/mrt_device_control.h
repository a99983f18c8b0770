#pragma once
// The control of a device open as several remote terminals at once (mode 0x40). It
// offers the 32 virtual terminals of the device and the control of each terminal it
// serves. No module of the program creates one; the device tree and the window menu
// show one when a module does.

#include "framework/core/device_control.h"

namespace mko {
class DevConfigID;
}

namespace mko::core {

class MRTDeviceControl : public DeviceControl {
public:
    using DeviceControl::DeviceControl;

    // The virtual terminal of index 0..31 (owned by this control).
    virtual iface::DeviceInfo* virtual_device(int index) = 0;
    // The control of the terminal at address 0..31, or null when the address is not served.
    virtual DeviceControl* terminal_control(int address) = 0;
    // Creates the control of the terminal at `address` with the stored configuration
    // `config` (null: standard settings); the caller attaches it to the terminal's record.
    // Throws a standard exception when it cannot.
    virtual DeviceControl* create_terminal_control(int address, mko::DevConfigID* config) = 0;
};

} // namespace mko::core

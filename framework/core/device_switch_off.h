#pragma once
// Switches an open device off the way its user would: through its window's switch-off
// when it has a window, else through its control, which a device opened without a window
// (by a script) is closed by once the script that opened it has ended.

namespace mko::core {

namespace iface {
class DeviceInfo;
}

// True when the device is closed afterwards (also when it was not open). A device without
// a window that a running script holds stays open: it is the script's to close. A
// switch-off that throws is reported through Output and leaves the device as the failure
// left it.
bool switch_off_device(iface::DeviceInfo& device);

} // namespace mko::core

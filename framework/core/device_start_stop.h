#pragma once
// Starts and stops an open device the way its user would: through its window's buttons
// when it has a window, else through its control, which is what those buttons drive. A
// device opened without a window (by a script) has nobody listening to its commands.

namespace mko::core {

namespace iface {
class DeviceInfo;
}

// A start or stop that throws is reported through Output; the device stays as the failure
// left it. Nothing happens to a device that is not open.
void start_device(iface::DeviceInfo& device);
void stop_device(iface::DeviceInfo& device);

} // namespace mko::core

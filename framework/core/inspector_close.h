#pragma once
// Closes an adapter's inspector window: the window goes, and with it its back door on the
// adapter (a handle of its own, which it polls every 500 ms). The device tree closes it
// on the user's request; a project command closes it as it switches the open devices off,
// before the device records are bound again, so that no inspector outlives the record
// that knows it.

namespace mko::core {

namespace iface {
class DeviceInfo;
}

// Nothing when the device has no inspector. The device forgets the window and reads its
// adapter's description again (the inspector may have changed what the adapter reports).
void close_inspector(iface::DeviceInfo& device);

} // namespace mko::core

#pragma once
// A device whose adapter closed under its control is switched off whole. A start (or any
// other work) that has to open the adapter anew with other flags closes it first; when the
// new open fails, the control would be left on a device nobody can drive any more: the
// device would show open while every call on it says it is not, and a later open would put
// a second control on it beside the first. Instead the device goes the way of a switch-off:
// its configuration is stored into the project, its control (with its window and
// configuration) is deleted, whatever held that opening of it (a script's device object)
// holds nothing any more, and the device shows closed. The failure itself is told where
// it happened, once; nothing is added to it here.

namespace mko::core {

namespace iface {
class DeviceInfo;
}

// True when the device has a control whose adapter is closed.
bool lost_its_adapter(const iface::DeviceInfo& device);

// Switches such a device off whole; true when it did, false (and nothing done) for any
// other device. Never throws: a failure of the project write is told through Output.
// Only where no code of the device's control or window is still under way (it is deleted).
bool switch_off_lost_device(iface::DeviceInfo& device);

// The same from code that may run inside the device's window or control (a button's
// command): done once control is back in the event loop the call came from, and only when
// the device still exists and still lost its adapter then.
void switch_off_lost_device_later(iface::DeviceInfo& device);

} // namespace mko::core

#pragma once
// TEMPORARY, local to this branch: the opening of the device record's interface, as far
// as the device commands need it (its first two operations, in their order). The full
// interface arrives with the device record and replaces this header.

namespace mko::core::iface {

class DeviceInfo {
public:
    // Announce through the event hub that the enabled state of the record's commands changed.
    virtual void notify_commands_enabled_changed() = 0;
    // Announce through the event hub that the record's state changed.
    virtual void notify_state_changed() = 0;

    virtual ~DeviceInfo() = default;
};

} // namespace mko::core::iface

#pragma once
// A device that something besides its window works with (a running script) is held for as
// long as that lasts. A project command, which switches every device off and binds the
// devices afresh, is refused while a device is held: the script would lose its device
// midway, and its handles on the device records with it. A held device without a window
// is switched off by nobody but its script.

namespace mko::core {

namespace iface {
class DeviceInfo;
}

class DeviceHold {
public:
    explicit DeviceHold(const iface::DeviceInfo* device);
    ~DeviceHold();
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

private:
    const iface::DeviceInfo* device_;
};

// True while at least one DeviceHold of the device lives. GUI thread only.
bool is_held(const iface::DeviceInfo* device);

} // namespace mko::core

#pragma once
// A device that something besides its window works with (a running script) is held for as
// long as that lasts. A project command, which switches every device off and binds the
// devices afresh, is refused while a device is held: the script would lose its device
// midway, and its handles on the device records with it. A held device without a window
// is switched off by nobody but its script.
//
// A hold belongs to one opening of its device: once the device is switched off (by any
// script run or by the program), every hold taken on it holds nothing any more, even when
// the device is opened again.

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

    // False once the device was switched off after the hold was taken.
    bool in_force() const;

private:
    const iface::DeviceInfo* device_;
    unsigned long long opening_;
};

// True while at least one DeviceHold of the device is in force. GUI thread only.
bool is_held(const iface::DeviceInfo* device);

// The device was switched off: the holds taken on it so far end.
void end_holds(const iface::DeviceInfo* device);

} // namespace mko::core

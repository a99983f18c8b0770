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

// A device has just been switched off: its record stores the closed state into the project
// and the project is written at once, so that no later load opens the device again, also
// after an end that writes nothing (a termination signal, a crash). While OpenStatesKept
// lives, the record keeps the state stored before; the project is written all the same.
// Never throws: a failure is told through Output.
void record_switched_off(iface::DeviceInfo& device);

// While one lives, devices switched off keep the states their project stored for them: the
// project being left (for a new or another project, or at the program's end) remembers
// which of its devices were open, and its next load opens them again.
class OpenStatesKept {
public:
    OpenStatesKept();
    ~OpenStatesKept();
    OpenStatesKept(const OpenStatesKept&) = delete;
    OpenStatesKept& operator=(const OpenStatesKept&) = delete;
};

} // namespace mko::core

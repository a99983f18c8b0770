#pragma once
// How scripts drive a device that is open in some mode, whatever the mode. Every device
// control implements it through mko::core::DeviceControl, whose defaults show the meaning;
// a module's control overrides an operation only where its mode works differently, and
// keeps the meaning. A failure is an exception derived from std::exception: its what()
// (Windows-1251) is the text the script gets. GUI thread only.

#include <QString>

namespace mko::extAPI {

class IDeviceControl {
public:
    virtual ~IDeviceControl() = default;
    // Starts the device's work as the window's run command does; returns at once.
    virtual void run() = 0;
    // Stops the work as the window's stop command does.
    virtual void stop() = 0;
    // Switches the device off as the window's switch-off does. The control may be deleted
    // by it: the caller makes no further call on it.
    virtual void switch_off() = 0;
    // Writes the trace that the device's window holds to the file as text.
    virtual void save_trace_as_text(const QString& file_name) = 0;
    // Returns once the device's run has ended (at once when it does not run), letting the
    // event loop work meanwhile: the window may be closed while it waits.
    virtual void wait_for_end() = 0;
    // Replaces the device's configuration by the one read from a configuration file and
    // announces the device's information as changed.
    virtual void load_config_from_file(const QString& file_name) = 0;
};

} // namespace mko::extAPI

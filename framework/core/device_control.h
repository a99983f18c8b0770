#pragma once
// The control of a device that is open in a mode: it ties the opened adapter, the device
// record, the configuration and the window together and owns the last two. Scripts drive
// the device through it; run, stop and switch off take the same road as the buttons.

#include "framework/core/idevice_control.h"

#include <QString>

#include <memory>

namespace mko::core {

class CoreDevice;
class DeviceConfig;
class DeviceWindow;
namespace iface {
class DeviceInfo;
}

class DeviceControl : public mko::extAPI::IDeviceControl {
public:
    DeviceControl();
    // The window, made for this control, comes later through set_window().
    DeviceControl(CoreDevice* device, iface::DeviceInfo* info, std::unique_ptr<DeviceConfig> config);
    // Deletes the window and the configuration and closes the adapter.
    ~DeviceControl() override;
    DeviceControl(const DeviceControl&) = delete;
    DeviceControl& operator=(const DeviceControl&) = delete;

    // Execute the device's commands, whatever their enabled state, as a script's: a
    // refusal is thrown with its reason.
    void run() override;
    void stop() override;
    // The window's switch-off may delete this control before it returns.
    void switch_off() override;
    void save_trace_as_text(const QString& file_name) override;
    // Lets the event loop run while the device runs; no time-out.
    void wait_for_end() override;
    // Reads a configuration file into the configuration; throws when it cannot.
    void load_config_from_file(const QString& file_name) override;

    // A failure of the device's work that no call was waiting for (a recording that stopped
    // because its file could not be written). It has been told through Output already;
    // a script gets it as the exception of its next call on the device.
    void set_pending_failure(const QString& text);
    // The failure not yet given to a script, empty when none; taking it clears it.
    QString take_pending_failure();

    // The configuration and the window this control owns; either may be null.
    DeviceConfig* config() const { return config_.get(); }
    DeviceWindow* window() const { return window_.get(); }
    void set_config(std::unique_ptr<DeviceConfig> config);
    void set_window(std::unique_ptr<DeviceWindow> window);

    // How many controls exist now, whatever their module: a control that no device holds
    // any more and that was never deleted shows here (tests read it at the program's end).
    static int live_count();

    // Read directly by the record, the window and the device manager.
    CoreDevice* device = nullptr;      // not owned, closed by the control
    iface::DeviceInfo* info = nullptr; // not owned

private:
    std::unique_ptr<DeviceConfig> config_;
    std::unique_ptr<DeviceWindow> window_;
    QString pending_failure_;
};

} // namespace mko::core

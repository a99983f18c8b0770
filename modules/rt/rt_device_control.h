#pragma once
// The control of a device open as a remote terminal: it owns the RT configuration, the
// window (when there is one), the trace control and, from the first run on, the RTDevice
// that programs the adapter. The window's buttons and the script interface call its run,
// stop and switch-off. The terminal always has one address, the configuration's.

#include "framework/core/device_control.h"
#include "framework/core/model/rt_device_control_ex.h"
#include "shared/trace/gui/trace_control.h"

#include <memory>

class RTConfig;
class RTDevice;

namespace rt {

class DeviceControl : public mko::core::DeviceControl, public mko::core::RTDeviceControlEx {
public:
    DeviceControl(mko::core::CoreDevice* device, mko::core::iface::DeviceInfo* info);
    // Stops a trace still running before the RTDevice it reads through goes.
    ~DeviceControl() override;

    // Reopens the adapter for the configured memory, checks the memory, programs the
    // adapter, attaches, prepares and starts the trace, saves the project and marks the
    // device running. Nothing while it runs. A refused start throws with its text (the
    // window's run shows it); a trace that cannot be prepared is told by the trace control
    // and throws TraceNotPrepared, which the window does not show again.
    void run() override;
    // Stops the trace, reads the receive buffers back and leaves terminal mode; the
    // device is not running afterwards in every case.
    void stop() override;
    // The script's switch-off: stores the configuration and state, stops, resets and
    // closes the adapter, and deletes this control.
    void switch_off() override;
    // Steps of the switch-off that the window's switch-off uses too: store, reset, close.
    void switch_off_adapter();
    // The trace as text, lines of 46 characters.
    void save_trace_as_text(const QString& file_name) override;
    // A configuration file; a file that cannot be read changes nothing (throws). The
    // window, if any, is brought in line with it.
    void load_config_from_file(const QString& file_name) override;
    // A control without window keeps its trace file name in the configuration itself and
    // shows the trace it names: the module calls it once the configuration is set.
    void keepTraceFileNameInConfig();

    // The adapter's memory suffices: total_ram() >= required_ram().
    virtual bool has_enough_ram();
    // 16-bit words the configuration needs: 520 + command stack + 1920 (+ 960 with
    // separate broadcast buffers).
    virtual unsigned required_ram();
    // 16-bit words of the adapter's memory in its current open mode.
    virtual unsigned total_ram();

    // The configuration's terminal address, -1 without an RT configuration.
    int rt_address() override;

    TraceControl* trace_control() { return &trace_; }
    RTConfig* rt_config() const;
    // The terminal of the last run (null before the first run that passed the memory check).
    RTDevice* rt_device() const { return binding_.get(); }

private:
    // The open flags the configuration asks for, from the current ones.
    int wanted_open_flags() const;
    // Whether the configuration asks for the whole trace ("Запомнить всю" fully ticked).
    bool whole_trace_wanted() const;

    TraceControl trace_;
    std::unique_ptr<RTDevice> binding_;
    bool trace_running_ = false;
};

} // namespace rt

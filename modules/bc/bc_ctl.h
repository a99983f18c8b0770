#pragma once
// The control of a device open as bus controller. It owns the BC configuration and the
// BC window; stop and switch-off travel through the device's commands to the window,
// which does the work, and run goes to the window's start so that a refusal reaches the
// caller. The activity statistics hand it their collector: the window's
// trace reader feeds that collector through statCollectorHolder().

#include "framework/core/bus_stat.h"
#include "framework/core/device_control.h"
#include "shared/trace/stat_collector_holder.h"

#include <memory>

class BcConfig;

class BcCtl : public mko::core::DeviceControl, public IBusStatSource {
public:
    // The window comes later through set_window() (it is made for this control).
    BcCtl(mko::core::CoreDevice* device, mko::core::iface::DeviceInfo* info, std::unique_ptr<BcConfig> config);
    // The window (and with it a run and its trace reader) goes before the holder the
    // reader locks, then the base deletes the configuration and closes the adapter.
    ~BcCtl() override;

    // Starts the window's run; a run that cannot start throws with the window's text.
    void run() override;
    // Reads a configuration file into the configuration: a failed read changes nothing,
    // and the configuration stays this device's (a later project save never overwrites
    // another device's stored configuration). Throws when the file cannot be read.
    void load_config_from_file(const QString& file_name) override;

    // IBusStatSource: the collector replaces any held before; detaching clears the holder
    // whichever collector it holds.
    void attachCollector(IBusStatCollector* collector) override;
    void detachCollector(IBusStatCollector* collector) override;
    mko::core::iface::DeviceInfo* deviceInfo() override { return info; }

    // Where the window's trace reader finds the collector of the running device.
    StatCollectorHolder* statCollectorHolder() { return &holder_; }
    // The configuration as the BC configuration it is (null only before the module set it).
    BcConfig* bc_config() const;

private:
    StatCollectorHolder holder_;
};

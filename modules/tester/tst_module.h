#pragma once
// The tester module (mode flag 0x20), made for the module registry by tester_module().

#include "framework/core/Module.h"
#include "framework/core/model/mode_flags.h"

class TstModule : public mko::core::Module {
public:
    TstModule() : Module(mko::core::mfTester) {}

    // A TstCtl for the opened adapter; it attaches itself to the device record.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, mko::core::WithWindow with_window) override;
    // create(); the device's commands then drive the window, or the control itself
    // while it has no window (run, stop and switch off).
    mko::core::DeviceControl* open(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                   mko::DevConfigID* config, mko::core::WithWindow with_window) override;
};

std::unique_ptr<mko::core::Module> tester_module();

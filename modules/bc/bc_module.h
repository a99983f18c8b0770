#pragma once
// The bus controller module (mode flag 0x1): it makes, for a device opened as bus
// controller, the BC configuration, the control that owns it and the BC window.

#include "framework/core/Module.h"
#include "framework/core/model/mode_flags.h"

class BcModule : public mko::core::Module {
public:
    BcModule() : Module(mko::core::mfBC) {}

    // The application's module of this mode (from its module registry), or null.
    static BcModule* instance();
    // Makes the module for the registry.
    static std::unique_ptr<mko::core::Module> create_module();

    // The device's BcCtl with its configuration (the stored one when `config` names one in
    // the project; it stays this device's) and its window, bound to the device's commands.
    // The window is made also when none is asked for: it does the runs a script asks for.
    // On failure everything made so far is destroyed once and the exception passes on.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, mko::core::WithWindow with_window) override;
};

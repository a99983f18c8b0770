#pragma once
// The remote terminal module (mode flag 0x2).

#include "framework/core/Module.h"
#include "framework/core/model/mode_flags.h"

class RTModule : public mko::core::Module {
public:
    RTModule() : Module(mko::core::mfRT) {}

    // The application's module of this mode (from its module registry), or null.
    static RTModule* instance();
    // Makes the module for the registry.
    static std::unique_ptr<mko::core::Module> create_module();

    // The device's rt::DeviceControl with its RT configuration (the stored one when `config`
    // names one); throws mko::invalid_confno, leaving no control, when that cannot be read.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, mko::core::WithWindow with_window) override;
};

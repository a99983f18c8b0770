#pragma once
// The bus monitor module (mode flag 0x4).

#include "framework/core/Module.h"
#include "framework/core/model/mode_flags.h"

class MTModule : public mko::core::Module {
public:
    MTModule() : Module(mko::core::mfMT) {}

    // The application's module of this mode (from its module registry), or null.
    static MTModule* instance();
    // Makes the module for the registry.
    static std::unique_ptr<mko::core::Module> create_module();

    // The monitor's control with its configuration (from the project when `config` names
    // one, adapted to the adapter) and, when asked, its window.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, mko::core::WithWindow with_window) override;
    // Run and stop reach the monitor's control; export, import and switch off its window.
    mko::core::DeviceControl* open(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                   mko::DevConfigID* config, mko::core::WithWindow with_window) override;
};

#pragma once
// The tester module (mode flag 0x20), made for the module registry by tester_module().

#include "framework/core/Module.h"
#include "framework/core/model/mode_flags.h"

class TstModule : public mko::core::Module {
public:
    TstModule() : Module(mko::core::mfTester) {}

    // The tester's configuration, control and window join this module with their own
    // code; until then no device opens in this mode.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, mko::core::WithWindow with_window) override;
};

std::unique_ptr<mko::core::Module> tester_module();

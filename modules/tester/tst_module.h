#pragma once
// The tester module (mode flag 0x20): one global object, reached through tester_module().

#include "framework/core/Module.h"

class TstModule : public mko::core::Module {
public:
    TstModule() : Module(0x20) {}

    // The tester's configuration, control and window join this module with their own
    // code; until then no device opens in this mode.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, bool flag) override;
};

mko::core::Module* tester_module();

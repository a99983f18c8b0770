#pragma once
// The remote terminal module (mode flag 0x2).

#include "framework/core/Module.h"

class RTModule : public mko::core::Module {
public:
    static RTModule* instance();

    // The remote terminal's configuration, control and window join this module with their own
    // code; until then no device opens in this mode.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, bool flag) override;

protected:
    RTModule() : Module(0x2) {}
};

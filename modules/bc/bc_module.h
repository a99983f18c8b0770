#pragma once
// The bus controller module (mode flag 0x1).

#include "framework/core/Module.h"

class BcModule : public mko::core::Module {
public:
    static BcModule* instance();

    // The bus controller's configuration, control and window join this module with their own
    // code; until then no device opens in this mode.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, bool flag) override;

protected:
    BcModule() : Module(0x1) {}
};

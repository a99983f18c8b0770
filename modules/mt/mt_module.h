#pragma once
// The bus monitor module (mode flag 0x4).

#include "framework/core/Module.h"

class MTModule : public mko::core::Module {
public:
    static MTModule* instance();

    // The monitor's configuration, control and window join this module with their own
    // code; until then no device opens in this mode.
    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, bool flag) override;
    // Run and stop reach the monitor's control; export, import and switch off its window.
    mko::core::DeviceControl* open(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                   mko::DevConfigID* config, bool flag) override;

protected:
    MTModule() : Module(0x4) {}
};

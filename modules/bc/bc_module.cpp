#include "modules/bc/bc_module.h"

BcModule* BcModule::instance()
{
    static BcModule module;
    return &module;
}

mko::core::DeviceControl* BcModule::create(mko::core::CoreDevice*, mko::core::DeviceInfo*, mko::DevConfigID*, bool)
{
    return nullptr;
}

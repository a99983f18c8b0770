#include "modules/rt/rt_module.h"

RTModule* RTModule::instance()
{
    static RTModule module;
    return &module;
}

mko::core::DeviceControl* RTModule::create(mko::core::CoreDevice*, mko::core::DeviceInfo*, mko::DevConfigID*, bool)
{
    return nullptr;
}

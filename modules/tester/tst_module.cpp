#include "modules/tester/tst_module.h"

mko::core::DeviceControl* TstModule::create(mko::core::CoreDevice*, mko::core::DeviceInfo*, mko::DevConfigID*, bool)
{
    return nullptr;
}

mko::core::Module* tester_module()
{
    static TstModule module;
    return &module;
}

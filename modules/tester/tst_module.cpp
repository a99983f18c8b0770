#include "modules/tester/tst_module.h"

mko::core::DeviceControl* TstModule::create(mko::core::CoreDevice*, mko::core::DeviceInfo*, mko::DevConfigID*, mko::core::WithWindow)
{
    return nullptr;
}

std::unique_ptr<mko::core::Module> tester_module()
{
    return std::make_unique<TstModule>();
}

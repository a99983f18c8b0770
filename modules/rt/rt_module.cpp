#include "modules/rt/rt_module.h"

#include "framework/core/MKOApplication.h"

RTModule* RTModule::instance()
{
    mko::core::MKOApplication* application = mko::core::MKOApplication::instance();
    return application ? dynamic_cast<RTModule*>(application->module_mgr()->find(mko::core::mfRT)) : nullptr;
}

std::unique_ptr<mko::core::Module> RTModule::create_module()
{
    return std::make_unique<RTModule>();
}

mko::core::DeviceControl* RTModule::create(mko::core::CoreDevice*, mko::core::DeviceInfo*, mko::DevConfigID*,
                                           mko::core::WithWindow)
{
    return nullptr;
}

#include "modules/bc/bc_module.h"

#include "framework/core/MKOApplication.h"

BcModule* BcModule::instance()
{
    mko::core::MKOApplication* application = mko::core::MKOApplication::instance();
    return application ? dynamic_cast<BcModule*>(application->module_mgr()->find(mko::core::mfBC)) : nullptr;
}

std::unique_ptr<mko::core::Module> BcModule::create_module()
{
    return std::make_unique<BcModule>();
}

mko::core::DeviceControl* BcModule::create(mko::core::CoreDevice*, mko::core::DeviceInfo*, mko::DevConfigID*,
                                           mko::core::WithWindow)
{
    return nullptr;
}

#include "modules/bc/bc_module.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_ctl.h"
#include "modules/bc/bcdlg.h"

BcModule* BcModule::instance()
{
    mko::core::MKOApplication* application = mko::core::MKOApplication::instance();
    return application ? dynamic_cast<BcModule*>(application->module_mgr()->find(mko::core::mfBC)) : nullptr;
}

std::unique_ptr<mko::core::Module> BcModule::create_module()
{
    return std::make_unique<BcModule>();
}

mko::core::DeviceControl* BcModule::create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                           mko::DevConfigID* config_id, mko::core::WithWindow)
{
    // Until it is returned the control is ours; once it holds the configuration and the
    // window, freeing it frees both (the window first) and closes the adapter.
    auto owned_config = std::make_unique<BcConfig>(config_id, mode);
    BcConfig& config = *owned_config;
    auto control = std::make_unique<BcCtl>(adapter, device, std::move(owned_config));
    control->set_window(std::make_unique<bc::Dlg>(control.get()));
    auto* window = static_cast<bc::Dlg*>(control->window());
    window->bind_commands(device->commands());
    window->set_config(&config);

    // The stored configuration belongs to the device its id names; one of another device
    // becomes a new, unnumbered configuration of this device with the loaded content.
    if (config_id)
        mko::core::load_from_workspace(config, *config_id);
    if (adapter)
        config.set_device_id(adapter->id_string());
    device->set_lastConfigId(config.id);
    window->updateWindowTitle();
    return control.release();
}

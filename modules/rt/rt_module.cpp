#include "modules/rt/rt_module.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/rt_window.h"
#include "modules/rt/rt_device_control.h"
#include "modules/rt/rt_errors.h"

#include <exception>
#include <memory>

RTModule* RTModule::instance()
{
    mko::core::MKOApplication* application = mko::core::MKOApplication::instance();
    return application ? dynamic_cast<RTModule*>(application->module_mgr()->find(mko::core::mfRT)) : nullptr;
}

std::unique_ptr<mko::core::Module> RTModule::create_module()
{
    return std::make_unique<RTModule>();
}

mko::core::DeviceControl* RTModule::create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                           mko::DevConfigID* config_id, mko::core::WithWindow with_window)
{
    auto control = std::make_unique<rt::DeviceControl>(adapter, device);
    device->set_control(control.get());
    // The trace files of the device's runs are its own, noted under its identity.
    control->trace_control()->setOwner(to_qstring(adapter->id_string()), [control = control.get()] {
        return control->config() ? control->config()->id.key() : std::string();
    });
    auto owned_config = std::make_unique<RTConfig>(RTConfig::kModeFlags);
    RTConfig& config = *owned_config;
    config.adapt_to_device(*adapter);
    control->set_config(std::move(owned_config));
    RTWindow* window = nullptr;
    if (with_window == mko::core::WithWindow::yes) {
        // The window writes its defaults for a new configuration; a stored one replaces them.
        auto owned_window = std::make_unique<RTWindow>(control.get(), control->trace_control());
        window = owned_window.get();
        control->set_window(std::move(owned_window));
        window->syncWidgets();
        window->onRtAddrChanged();
    }

    if (config_id) {
        try {
            mko::core::load_from_workspace(config, *config_id);
        } catch (const std::exception&) {
            // Deleting the control clears the record's control and closes the adapter.
            control.reset();
            // The reader's refusal (the file, the element) goes along as the cause.
            std::throw_with_nested(mko::invalid_confno());
        }
    }
    // The stored configuration replaced what the adapter offers.
    config.adapt_to_device(*adapter);
    config.set_device_id(adapter->id_string());
    device->set_lastConfigId(config.id);
    if (window) {
        window->syncWidgets();
        window->onRtAddrChanged();
        // Reading and fitting are not the user's edits.
        config.clear_modified();
    } else {
        control->keepTraceFileNameInConfig();
    }
    return control.release();
}

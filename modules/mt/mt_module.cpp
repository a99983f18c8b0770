#include "modules/mt/mt_module.h"

#include "framework/core/MKOApplication.h"

#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "modules/mt/mt_control.h"

MTModule* MTModule::instance()
{
    mko::core::MKOApplication* application = mko::core::MKOApplication::instance();
    return application ? dynamic_cast<MTModule*>(application->module_mgr()->find(mko::core::mfMT)) : nullptr;
}

std::unique_ptr<mko::core::Module> MTModule::create_module()
{
    return std::make_unique<MTModule>();
}

mko::core::DeviceControl* MTModule::create(mko::core::CoreDevice*, mko::core::DeviceInfo*, mko::DevConfigID*,
                                           mko::core::WithWindow)
{
    return nullptr;
}

mko::core::DeviceControl* MTModule::open(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                         mko::DevConfigID* config, mko::core::WithWindow with_window)
{
    using mko::core::DeviceCommand;
    using mko::core::DeviceWindow;
    mko::core::DeviceControl* control = create(adapter, device, config, with_window);
    auto* monitor = dynamic_cast<MTControl*>(control);
    if (!monitor)
        return control;
    mko::core::DeviceCommands* commands = device->commands();
    QObject::connect(commands->run_command(), &DeviceCommand::executed, monitor, &MTControl::run);
    QObject::connect(commands->stop_command(), &DeviceCommand::executed, monitor, &MTControl::stop);
    if (DeviceWindow* window = monitor->window()) {
        QObject::connect(commands->export_command(), &DeviceCommand::executed, window, &DeviceWindow::Export);
        QObject::connect(commands->import_command(), &DeviceCommand::executed, window, &DeviceWindow::import);
        QObject::connect(commands->switch_off_command(), &DeviceCommand::executed, window, &DeviceWindow::switchOff);
    }
    return control;
}

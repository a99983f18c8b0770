#include "modules/mt/mt_module.h"

#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "modules/mt/mt_control.h"

MTModule* MTModule::instance()
{
    static MTModule module;
    return &module;
}

mko::core::DeviceControl* MTModule::create(mko::core::CoreDevice*, mko::core::DeviceInfo*, mko::DevConfigID*, bool)
{
    return nullptr;
}

mko::core::DeviceControl* MTModule::open(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                         mko::DevConfigID* config, bool flag)
{
    using mko::core::DeviceCommand;
    using mko::core::DeviceWindow;
    mko::core::DeviceControl* control = create(adapter, device, config, flag);
    auto* monitor = dynamic_cast<MTControl*>(control);
    if (!monitor)
        return control;
    mko::core::DeviceCommands* commands = device->commands();
    QObject::connect(commands->run_command(), &DeviceCommand::executed, monitor, &MTControl::run);
    QObject::connect(commands->stop_command(), &DeviceCommand::executed, monitor, &MTControl::stop);
    if (DeviceWindow* window = monitor->win) {
        QObject::connect(commands->export_command(), &DeviceCommand::executed, window, &DeviceWindow::Export);
        QObject::connect(commands->import_command(), &DeviceCommand::executed, window, &DeviceWindow::import);
        QObject::connect(commands->switch_off_command(), &DeviceCommand::executed, window, &DeviceWindow::switchOff);
    }
    return control;
}

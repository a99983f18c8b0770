#include "framework/core/Module.h"

#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_window.h"

#include <QObject>

#include <algorithm>

namespace mko::core {

namespace {
std::vector<ModuleAccessor>& module_accessors()
{
    static std::vector<ModuleAccessor> accessors;
    return accessors;
}
} // namespace

void register_module(ModuleAccessor accessor)
{
    auto& accessors = module_accessors();
    if (std::find(accessors.begin(), accessors.end(), accessor) == accessors.end())
        accessors.push_back(accessor);
}

DeviceControl* Module::open(CoreDevice* adapter, DeviceInfo* device, mko::DevConfigID* config, bool flag)
{
    DeviceControl* control = create(adapter, device, config, flag);
    if (control && control->win) {
        DeviceCommands* commands = device->commands();
        DeviceWindow* window = control->win;
        QObject::connect(commands->run_command(), &DeviceCommand::executed, window, &DeviceWindow::run);
        QObject::connect(commands->stop_command(), &DeviceCommand::executed, window, &DeviceWindow::stop);
        QObject::connect(commands->export_command(), &DeviceCommand::executed, window, &DeviceWindow::Export);
        QObject::connect(commands->import_command(), &DeviceCommand::executed, window, &DeviceWindow::import);
        QObject::connect(commands->switch_off_command(), &DeviceCommand::executed, window, &DeviceWindow::switchOff);
    }
    return control;
}

ModuleMgr::ModuleMgr()
{
    register_modules();
}

void ModuleMgr::register_modules()
{
    for (ModuleAccessor accessor : module_accessors())
        add(accessor());
}

unsigned ModuleMgr::modes() const
{
    unsigned flags = 0;
    for (const Module* module : modules_)
        flags |= module->mode;
    return flags;
}

Module* ModuleMgr::find(uint16_t mode) const
{
    for (Module* module : modules_)
        if (module->mode == mode)
            return module;
    return nullptr;
}

} // namespace mko::core

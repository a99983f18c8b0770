/*
 * Collects module factories in a process-wide list, from which each ModuleMgr builds its own
 * modules as it is constructed. A factory registered later is therefore missing from a manager
 * that already exists. Lookups walk the modules in registration order, and opening a device
 * through one of them also wires the device's commands to the window of the new control.
 */
#include "framework/core/Module.h"

#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_window.h"

#include <QObject>

#include <algorithm>

namespace mko::core {

namespace {
std::vector<ModuleFactory>& module_factories()
{
    // Built on the first call, so a registration made during static initialization finds the list
    // ready whatever the order of the source files.
    static std::vector<ModuleFactory> factories;
    return factories;
}
} // namespace

void register_module(ModuleFactory factory)
{
    auto& factories = module_factories();
    if (std::find(factories.begin(), factories.end(), factory) == factories.end())
        factories.push_back(factory);
}

DeviceControl* Module::open(CoreDevice* adapter, DeviceInfo* device, mko::DevConfigID* config,
                            WithWindow with_window)
{
    DeviceControl* control = create(adapter, device, config, with_window);
    // A control may come without a window, and then no command is connected; a null control is
    // passed on to the caller.
    if (control && control->window()) {
        DeviceCommands* commands = device->commands();
        DeviceWindow* window = control->window();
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
    for (ModuleFactory factory : module_factories())
        add(factory());
}

ModuleMgr::~ModuleMgr() = default;

void ModuleMgr::add(std::unique_ptr<Module> module)
{
    if (module)
        modules_.push_back(std::move(module));
}

void ModuleMgr::replace(std::unique_ptr<Module> module)
{
    if (!module)
        return;
    for (std::unique_ptr<Module>& registered : modules_)
        if (registered->mode == module->mode) {
            // The assignment destroys the former module, so a pointer to it got earlier from
            // find() dangles.
            registered = std::move(module);
            return;
        }
    modules_.push_back(std::move(module));
}

unsigned ModuleMgr::modes() const
{
    unsigned flags = 0;
    for (const std::unique_ptr<Module>& module : modules_)
        flags |= module->mode;
    return flags;
}

Module* ModuleMgr::find(uint16_t mode) const
{
    // Equality, not a bit test: with modules of modes 1 and 2, modes() gives 3 but find(3) gives
    // null.
    for (const std::unique_ptr<Module>& module : modules_)
        if (module->mode == mode)
            return module.get();
    return nullptr;
}

} // namespace mko::core

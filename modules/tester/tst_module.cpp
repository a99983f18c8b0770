/*
 * Makes the tester's control, with or without a window, and settles who obeys the device's run,
 * stop and switch-off commands. create() builds the objects; open() leaves the opening itself to
 * the base class and adds direct command connections only for a control that came back without a
 * window.
 */
#include "modules/tester/tst_module.h"

#include "framework/core/device_info.h"
#include "modules/tester/control/tst_ctl.h"
#include "modules/tester/gui/tst_window.h"

mko::core::DeviceControl* TstModule::create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                            mko::DevConfigID* config, mko::core::WithWindow with_window)
{
    auto* control = new TstCtl(adapter, device, config, with_window);
    if (with_window == mko::core::WithWindow::yes)
        control->set_window(std::make_unique<TstWindow>(control));
    return control;
}

mko::core::DeviceControl* TstModule::open(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                          mko::DevConfigID* config, mko::core::WithWindow with_window)
{
    if (!device)
        return nullptr;
    mko::core::DeviceControl* control = Module::open(adapter, device, config, with_window);
    // A null result or a control of another type makes this cast null; it is then returned as it
    // came, with no connections added.
    auto* tester = dynamic_cast<TstCtl*>(control);
    if (!tester || tester->window())
        return control; // the window takes the device's commands (Module::open)
    using mko::core::DeviceCommand;
    mko::core::DeviceCommands* commands = device->commands();
    // The control is the receiver of these connections, so Qt drops them when it is destroyed.
    QObject::connect(commands->run_command(), &DeviceCommand::executed, tester, &TstCtl::runReported);
    QObject::connect(commands->stop_command(), &DeviceCommand::executed, tester, &TstCtl::stop);
    QObject::connect(commands->switch_off_command(), &DeviceCommand::executed, tester, &TstCtl::switch_off);
    return control;
}

std::unique_ptr<mko::core::Module> tester_module()
{
    return std::make_unique<TstModule>();
}

/*
 * Assembles the bus monitor's control for a device and connects it to the device's commands.
 * create() joins control, configuration and optional window, and open() calls it and then adds the
 * command connections. The finished control is handed out as a raw pointer and later deletes
 * itself in switch_off().
 */
#include "modules/mt/mt_module.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"

#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_control.h"
#include "modules/mt/mt_window.h"

MTModule* MTModule::instance()
{
    mko::core::MKOApplication* application = mko::core::MKOApplication::instance();
    // The cast also turns a registry miss, or a module of another class under this mode, into
    // null.
    return application ? dynamic_cast<MTModule*>(application->module_mgr()->find(mko::core::mfMT)) : nullptr;
}

std::unique_ptr<mko::core::Module> MTModule::create_module()
{
    return std::make_unique<MTModule>();
}

mko::core::DeviceControl* MTModule::create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                           mko::DevConfigID* config_id, mko::core::WithWindow with_window)
{
    // Until it is returned the control is ours: a failure frees it (its destructor detaches
    // it from the record and closes the adapter) and passes on.
    auto control = std::make_unique<MTControl>();
    control->device = adapter;
    control->info = device;
    QObject::connect(device->commands()->switch_off_command(), &mko::core::DeviceCommand::executed, control.get(),
                     &MTControl::on_switch_off);
    device->set_control(control.get());
    // The trace files of the device's runs are its own, noted under its identity.
    if (adapter)
        control->traceControl()->setOwner(to_qstring(adapter->id_string()), [control = control.get()] {
            return control->config() ? control->config()->id.key() : std::string();
        });
    // The order matters: defaults first, then the stored values, then this adapter's identity over
    // the stored one, and last the adaptation, so that the loaded memory location and clock are
    // checked against this adapter. Without an adapter the last two are skipped.
    auto config = std::make_unique<MTConfig>();
    if (config_id)
        mko::core::load_from_workspace(*config, *config_id);
    if (adapter)
        config->set_device_id(adapter->id_string());
    device->set_lastConfigId(config->id);
    if (adapter)
        config->adapt_to_device(*adapter);
    // The configuration must be in place before the next step, since keepTraceFileNameInConfig()
    // reads the trace name from it at once.
    control->set_config(std::move(config));
    if (with_window == mko::core::WithWindow::yes)
        control->set_window(std::make_unique<MTWindow>(control.get(), control->traceControl()));
    else
        control->keepTraceFileNameInConfig();
    return control.release();
}

mko::core::DeviceControl* MTModule::open(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                         mko::DevConfigID* config, mko::core::WithWindow with_window)
{
    using mko::core::DeviceCommand;
    using mko::core::DeviceWindow;
    mko::core::DeviceControl* control = create(adapter, device, config, with_window);
    auto* monitor = dynamic_cast<MTControl*>(control);
    // create() is virtual, so a control of another class may come back; it is returned without
    // these connections.
    if (!monitor)
        return control;
    mko::core::DeviceCommands* commands = device->commands();
    // runReported() catches the exceptions that run() throws for a refused start, as an exception
    // must not leave a slot called by Qt.
    QObject::connect(commands->run_command(), &DeviceCommand::executed, monitor, &MTControl::runReported);
    QObject::connect(commands->stop_command(), &DeviceCommand::executed, monitor, &MTControl::stop);
    // Without a window, export and import stay unconnected, and switch-off reaches only
    // on_switch_off(). With one, that slot was connected earlier, in create(), so it runs before
    // the window's switchOff().
    if (DeviceWindow* window = monitor->window()) {
        QObject::connect(commands->export_command(), &DeviceCommand::executed, window, &DeviceWindow::Export);
        QObject::connect(commands->import_command(), &DeviceCommand::executed, window, &DeviceWindow::import);
        QObject::connect(commands->switch_off_command(), &DeviceCommand::executed, window, &DeviceWindow::switchOff);
    }
    return control;
}

#include "framework/core/device_switch_off.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_hold.h"
#include "framework/core/device_info.h"
#include "framework/core/project_save_report.h"

#include <exception>

namespace mko::core {

namespace {
int open_states_kept = 0;
}

OpenStatesKept::OpenStatesKept()
{
    ++open_states_kept;
}

OpenStatesKept::~OpenStatesKept()
{
    --open_states_kept;
}

void record_switched_off(iface::DeviceInfo& device)
{
    MKOApplication* application = MKOApplication::instance();
    if (!application)
        return;
    try {
        if (open_states_kept == 0)
            device.store_state();
    } catch (const std::exception& error) {
        Output::error(to_qstring(error.what()));
    }
    save_project_reporting(*application->workspace());
}

bool switch_off_device(iface::DeviceInfo& device)
{
    DeviceControl* control = device.control();
    if (!control)
        return true;
    try {
        // The window's switch-off asks its own questions and stores what the window shows;
        // without a window nothing listens to the device's command, and only the control
        // itself can close the device.
        if (control->window())
            device.commands()->switch_off_command()->exec();
        else if (!is_held(&device))
            control->switch_off(); // may delete the control
    } catch (const std::exception& error) {
        Output::error(to_qstring(error.what()));
    }
    return device.control() == nullptr;
}

} // namespace mko::core

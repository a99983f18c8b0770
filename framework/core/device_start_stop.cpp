#include "framework/core/device_start_stop.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_loss.h"

#include <exception>

namespace mko::core {

namespace {

template <typename Windowless>
void drive(iface::DeviceInfo& device, DeviceCommand* command, Windowless windowless)
{
    DeviceControl* control = device.control();
    if (!control)
        return;
    try {
        // The window's handler shows its own errors and keeps its buttons in step. Without
        // a window the control does the work, after the same checks as the command's.
        if (control->window()) {
            command->exec();
        } else {
            const QString refused = command->refusal(DeviceCommand::Caller::user);
            if (!refused.isEmpty()) {
                Output::error(refused);
                return;
            }
            windowless(*control);
        }
    } catch (const std::exception& error) {
        Output::error(to_qstring(error.what()));
    }
    // A start that had to open the adapter anew and failed leaves nothing open.
    switch_off_lost_device(device);
}

} // namespace

void start_device(iface::DeviceInfo& device)
{
    drive(device, device.commands()->run_command(), [](DeviceControl& control) { control.run(); });
}

void stop_device(iface::DeviceInfo& device)
{
    drive(device, device.commands()->stop_command(), [](DeviceControl& control) { control.stop(); });
}

} // namespace mko::core

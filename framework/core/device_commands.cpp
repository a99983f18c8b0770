#include "framework/core/device_commands.h"

#include "framework/core/device_info.h"

namespace mko::core {

DeviceCommands::DeviceCommands(iface::DeviceInfo* info)
    : info_(info)
{
    // Made before any widget binds to a command, so the record hears of a change first.
    for (DeviceCommand* command : {&run_, &stop_, &export_, &import_, &switch_off_})
        connect(command, &DeviceCommand::enabled_changed, this, &DeviceCommands::notify_enabled_changed);
}

void DeviceCommands::notify_enabled_changed()
{
    if (info_)
        info_->notify_commands_enabled_changed();
}

void DeviceCommands::notify_state_changed()
{
    if (info_)
        info_->notify_state_changed();
}

} // namespace mko::core

#include "framework/core/device_commands.h"

#include "framework/core/base/text.h"
#include "framework/core/device_info.h"
#include "framework/core/trace_export_mark.h"

namespace mko::core {

DeviceCommands::DeviceCommands(iface::DeviceInfo* info)
    : info_(info)
{
    // Made before any widget binds to a command, so the record hears of a change first.
    for (DeviceCommand* command : {&run_, &stop_, &export_, &import_, &switch_off_})
        connect(command, &DeviceCommand::enabled_changed, this, &DeviceCommands::notify_enabled_changed);
    // The export of the device's trace turns the event loop: what would take its window,
    // its progress box or its trace away waits for its end. Stopping takes none of them.
    const auto refused_during_export = [this](const char* not_done) {
        return [this, not_done] {
            return info_
                && mko::core::refuse_during_trace_export(*info_, tr(not_done).arg(to_qstring(info_->name())));
        };
    };
    run_.set_refusal(refused_during_export(QT_TR_NOOP("Устройство %1 не запущено")));
    export_.set_refusal(refused_during_export(QT_TR_NOOP("Трасса устройства %1 не сохранена")));
    import_.set_refusal(refused_during_export(QT_TR_NOOP("Импорт в устройство %1 не выполнен")));
    switch_off_.set_refusal(refused_during_export(QT_TR_NOOP("Устройство %1 не отключено")));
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

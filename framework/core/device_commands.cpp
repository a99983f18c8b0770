#include "framework/core/device_commands.h"

#include "framework/core/base/text.h"
#include "framework/core/device_hold.h"
#include "framework/core/device_info.h"
#include "framework/core/device_loss.h"
#include "framework/core/trace_export_mark.h"

namespace mko::core {

DeviceCommands::DeviceCommands(iface::DeviceInfo* info)
    : info_(info)
{
    // Made before any widget binds to a command, so the record hears of a change first.
    for (DeviceCommand* command : {&run_, &stop_, &export_, &import_, &switch_off_})
        connect(command, &DeviceCommand::enabled_changed, this, &DeviceCommands::notify_enabled_changed);
    // The export of the device's trace turns the event loop: what would take its window,
    // its progress box or its trace away waits for its end; stopping takes none of them.
    // A device a running script holds is the script's: nobody else drives it meanwhile.
    // A configuration or trace is never imported into a running device, whoever asks: the
    // run's results and trace would be lost to it.
    const auto refusal = [this](const char* not_done, bool during_export, bool while_running = false) {
        return [this, not_done, during_export, while_running](DeviceCommand::Caller caller) {
            if (!info_)
                return QString();
            const QString name = to_qstring(info_->name());
            QString reason;
            if (during_export && trace_export_running(*info_))
                reason = trace_export_reason({name});
            else if (while_running && info_->is_running())
                reason = tr("устройство %1 работает").arg(name);
            else if (caller == DeviceCommand::Caller::user && is_held(info_))
                reason = tr("устройство %1 используется выполняемым сценарием").arg(name);
            if (reason.isEmpty())
                return QString();
            return tr(not_done).arg(name) + QLatin1Char('\n') + tr("Причина: %1").arg(reason);
        };
    };
    run_.set_refusal(refusal(QT_TR_NOOP("Устройство %1 не запущено"), true));
    stop_.set_refusal(refusal(QT_TR_NOOP("Устройство %1 не остановлено"), false));
    export_.set_refusal(refusal(QT_TR_NOOP("Трасса устройства %1 не сохранена"), true));
    import_.set_refusal(refusal(QT_TR_NOOP("Импорт в устройство %1 не выполнен"), true, true));
    switch_off_.set_refusal(refusal(QT_TR_NOOP("Устройство %1 не отключено"), true));
    // A start or an import the user asked for may have had to open the adapter anew and
    // failed: the device is then switched off whole, once the window's code has returned.
    for (DeviceCommand* command : {&run_, &stop_, &export_, &import_, &switch_off_})
        command->set_after_users_work([this] {
            if (info_)
                switch_off_lost_device_later(*info_);
        });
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

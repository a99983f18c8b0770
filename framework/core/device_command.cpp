#include "framework/core/device_command.h"

namespace mko::core {

DeviceCommand::DeviceCommand(QObject* parent)
    : QObject(parent)
{
}

void DeviceCommand::bind(QObject* target, const char* signal, const char* slot)
{
    connect(this, SIGNAL(enabled_changed(bool)), target, slot);
    connect(target, signal, this, SLOT(exec()));
    emit enabled_changed(enabled_);
}

void DeviceCommand::bind_button(QObject* button)
{
    bind(button, SIGNAL(released()), SLOT(setEnabled(bool)));
}

void DeviceCommand::set_enabled(bool val)
{
    enabled_ = val;
    emit enabled_changed(val);
}

void DeviceCommand::exec()
{
    if (refused_ && refused_())
        return;
    emit executed();
}

} // namespace mko::core

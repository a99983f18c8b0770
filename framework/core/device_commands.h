#pragma once
// The five commands of one device. The device record owns the set and is told of every
// change of a command's enabled flag, so that the tree, tool bars and indicators follow.

#include "framework/core/device_command.h"

namespace mko::core {

namespace iface {
class DeviceInfo;
}

class DeviceCommands : public QObject {
    Q_OBJECT
public:
    // `info` is the owning record (not owned, may be null: then nothing is announced).
    explicit DeviceCommands(iface::DeviceInfo* info);

    DeviceCommand* run_command() { return &run_; }
    DeviceCommand* stop_command() { return &stop_; }
    DeviceCommand* export_command() { return &export_; }
    DeviceCommand* import_command() { return &import_; }
    DeviceCommand* switch_off_command() { return &switch_off_; }

private slots:
    void notify_enabled_changed();
    void notify_state_changed();

private:
    // Declared in this order so that they are destroyed in the reverse one.
    DeviceCommand run_;
    DeviceCommand stop_;
    DeviceCommand export_;
    DeviceCommand import_;
    DeviceCommand switch_off_;
    iface::DeviceInfo* info_;
};

} // namespace mko::core

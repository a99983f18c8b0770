#include "framework/core/device_loss.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/project_save_report.h"
#include "framework/core/vrt_device_info.h"

#include <QObject>
#include <QPointer>

#include <exception>

namespace mko::core {

namespace {

// Does the switch-off when Qt deletes it: deleteLater() waits until control has returned
// to the event loop it was called from, past any modal box the failure is shown in, so no
// frame of the window it deletes is still running then.
class LaterSwitchOff : public QObject {
public:
    explicit LaterSwitchOff(iface::DeviceInfo& device) : device_(&device), alive_(device.commands()) {}
    ~LaterSwitchOff() override
    {
        // The commands live as long as their record: gone with a project bound afresh.
        if (alive_)
            switch_off_lost_device(*device_);
    }

private:
    iface::DeviceInfo* device_;
    QPointer<DeviceCommands> alive_;
};

} // namespace

bool lost_its_adapter(const iface::DeviceInfo& device)
{
    // A virtual terminal's control belongs to the control of its adapter, which answers
    // for the adapter.
    if (dynamic_cast<const VRTDeviceInfo*>(&device))
        return false;
    const DeviceControl* control = device.control();
    return control && control->device && !control->device->is_open();
}

bool switch_off_lost_device(iface::DeviceInfo& device)
{
    if (!lost_its_adapter(device))
        return false;
    DeviceControl* control = device.control();
    MKOApplication* application = MKOApplication::instance();
    try {
        // As a switch-off does: what the user set up stays in the project, and the record
        // remembers the configuration it was open with.
        if (application) {
            if (control->config())
                save_to_workspace(*control->config());
            device.store_state();
        }
    } catch (const std::exception& error) {
        Output::error(to_qstring(error.what()));
    }
    if (device.is_running())
        device.set_running(false);
    device.set_control(nullptr);
    // Its window and configuration go with it; the adapter is closed already. Every hold
    // of this opening (a script's device object) ends with it.
    delete control;
    if (CoreDevice* adapter = device.mko_dev())
        adapter->update_info();
    if (application) {
        // The project keeps it closed: a device opened again at the next load would have
        // the same adapter fail it again.
        try {
            device.store_state();
        } catch (const std::exception& error) {
            Output::error(to_qstring(error.what()));
        }
        save_project_reporting(*application->workspace());
    }
    device.set_import_export_enabled(false, false);
    device.notify_state_changed();
    return true;
}

void switch_off_lost_device_later(iface::DeviceInfo& device)
{
    if (!lost_its_adapter(device) || !device.commands())
        return;
    (new LaterSwitchOff(device))->deleteLater();
}

} // namespace mko::core

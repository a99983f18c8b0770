#pragma once
// Devices for tests of the main window and the device tree: adapters a test describes
// field by field, controls that open them in a mode, and projects that remember
// adapters which are absent now.

#include "framework/core/core_device.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/model/rt_device_control_ex.h"
#include "tests/support/open_project.h"

#include <QStringList>

namespace fixture {

class DescribedAdapter : public mko::core::ICoreDevInfoMKO {
public:
    mko::core::CoreDeviceId id = mko::core::CoreDeviceId::pci(mko::core::CoreDeviceId::pci_number(2, 8), -1);
    int32_t type_id = 0x2604;
    std::string type_name = "MKO-2604";
    int16_t mode_flags = 0x27;
    bool present = true;
    bool busy = false;

    mko::core::CoreDeviceId dev_id() const override { return id; }
    int32_t dev_type_id() const override { return type_id; }
    std::string dev_type() const override { return type_name; }
    int16_t modes() const override { return mode_flags; }
    int32_t dev_no() const override { return present ? 1 : -1; }
    bool is_present() const override { return present; }
    bool is_busy() const override { return busy; }
};

// A control of a device open in a mode; with an address it is a remote terminal's.
class OpenControl : public mko::core::DeviceControl, public mko::core::RTDeviceControlEx {
public:
    OpenControl(mko::core::DeviceInfo* record, uint16_t mode)
        : DeviceControl(nullptr, record, std::make_unique<mko::core::DeviceConfig>())
    {
        config()->mode = mode;
    }
    int rt_address() override { return address; }
    int address = 0;
};

// A control of another kind: no terminal address to tell.
class PlainControl : public mko::core::DeviceControl {
public:
    PlainControl(mko::core::DeviceInfo* record, uint16_t mode)
        : DeviceControl(nullptr, record, std::make_unique<mko::core::DeviceConfig>())
    {
        config()->mode = mode;
    }
};

// Gives the open configuration its name and save time (0: never saved).
inline void describe_config(mko::core::DeviceConfig& config, const std::string& name, uint32_t saved)
{
    mko::DevConfigDesc description;
    description.confId = config.id;
    description.name = name;
    description.lastSaved = saved;
    config.set_desc(description);
}

// Writes adapter records "PCI#1#7/1101" into the project as an earlier run left them,
// so that they are absent unless the library reports them.
void store_remembered_adapters(OpenProject& project, const QStringList& specs);

// The record whose identity text is `name`, or null.
mko::core::DeviceInfo* record_of(mko::core::DeviceMgr& manager, const std::string& name);

} // namespace fixture

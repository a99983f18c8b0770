/*
 * Stands in for a device and its adapter without hardware: a test writes the public fields, the
 * dialog reads them through the virtual getters, and what the dialog sets lands in the same fields
 * for the test to check. The device owns its adapter, from which its name, identifier and bus type
 * are derived, so these cannot disagree. Identity and mode flags are fixed at construction, while
 * everything else may change at any time.
 */
#pragma once
// A device record whose class, state, names and stored choices a test sets at will, for
// dialogs that only read and write a device's values.

#include "framework/core/device_info.h"
#include "tests/support/stub_device_info.h"

#include <cstdint>
#include <string>

namespace fixture {

class FakeAdapter : public mko::core::ICoreDevInfoMKO {
public:
    FakeAdapter(mko::core::CoreDeviceId id, uint16_t modes) : id_(id), modes_(modes) {}
    mko::core::CoreDeviceId dev_id() const override { return id_; }
    int32_t dev_type_id() const override { return 0x2604; }
    std::string dev_type() const override { return "fake"; }
    // The interface wants a signed value; flags up to 0x7FFF, such as the default 0x7F, pass
    // through unchanged.
    int16_t modes() const override { return int16_t(modes_); }
    int32_t dev_no() const override { return 0; }
    bool is_present() const override { return true; }
    bool is_busy() const override { return false; }

private:
    mko::core::CoreDeviceId id_;
    uint16_t modes_;
};

class FakeDevice : public fixture::StubDeviceInfo {
public:
    explicit FakeDevice(mko::core::CoreDeviceId id, uint16_t modes = 0x7F) : adapter_(id, modes) {}

    // What the test sets.
    mko::core::DeviceClass device_class = mko::core::dcMKO;
    mko::core::DeviceState current_state = mko::core::dsPaused;
    mko::core::DeviceState demand = mko::core::dsPaused;
    uint16_t demanded_mode = 2;
    std::string user_defined_name;
    mko::DevConfigID last_config;

    mko::core::DeviceClass dev_class() const override { return device_class; }
    // The getter is const but must return a mutable pointer. It points into this object, so it is
    // valid no longer than the device itself.
    mko::core::ICoreDevInfoMKO* mko_dev_info() const override { return const_cast<FakeAdapter*>(&adapter_); }
    std::string user_name() const override { return user_defined_name; }
    void set_user_name(const std::string& name) override { user_defined_name = name; }
    std::string name() const override { return adapter_.dev_id().to_string(); }
    mko::core::DeviceState state() const override { return current_state; }
    mko::core::DeviceState demand_state() const override { return demand; }
    void set_demand_state(mko::core::DeviceState state) override { demand = state; }
    uint16_t demand_mode() const override { return demanded_mode; }
    mko::DevConfigID lastConfigId() const override { return last_config; }
    void set_lastConfigId(const mko::DevConfigID& id) override { last_config = id; }

    int32_t busType() const override { return adapter_.dev_id().bus_type(); }
    bool is_running() const override { return current_state == mko::core::dsRunning; }
    // For the adapter PCI#2#8 this gives "dev.PCI#2#8".
    std::string id() const override { return "dev." + name(); }

private:
    FakeAdapter adapter_;
};

} // namespace fixture

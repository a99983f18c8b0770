/*
 * Gives tests a concrete device record in which getters return fixed values and setters drop their
 * argument. Nothing written through the interface can be read back: after set_running(true),
 * is_running() still gives false. A test that needs a value to stick, or a call to be noticed,
 * overrides that method in its own subclass. The one real object behind the answers is the command
 * set, which each stub owns.
 */
#pragma once
// A device record that answers every question with nothing: tests derive from it and
// give the few answers their code under test reads.

#include "framework/core/device_info.h"

#include <string>

namespace fixture {

class StubDeviceInfo : public mko::core::iface::DeviceInfo {
public:
    void notify_commands_enabled_changed() override {}
    void notify_state_changed() override {}
    // The class is MKO although mko_dev_info() and mko_dev() give null, so code that follows
    // either pointer needs a subclass that supplies it.
    mko::core::DeviceClass dev_class() const override { return mko::core::dcMKO; }
    mko::core::ICoreDevInfoMKO* mko_dev_info() const override { return nullptr; }
    mko::core::CoreDevice* mko_dev() const override { return nullptr; }
    mko::core::Instrument* instr() const override { return nullptr; }
    void set_mko_dev_info(mko::core::ICoreDevInfoMKO*) override {}
    void set_instr(mko::core::Instrument*) override {}
    void update_dev() override {}
    std::string user_name() const override { return {}; }
    void set_user_name(const std::string&) override {}
    std::string name() const override { return {}; }
    int32_t busType() const override { return mko::core::btNULL; }
    bool is_running() const override { return false; }
    void set_running(bool) override {}
    // Unlike the other pointer getters this one is never null; it points into this object and is
    // valid only while the stub lives.
    mko::core::DeviceCommands* commands() override { return &commands_; }
    QWidget* inspector() const override { return nullptr; }
    void set_inspector(QWidget*) override {}
    uint16_t current_mode() const override { return 0; }
    mko::core::DeviceState state() const override { return mko::core::dsReady; }
    // Equal to state(), so no change of state looks pending by default.
    mko::core::DeviceState demand_state() const override { return mko::core::dsReady; }
    void set_demand_state(mko::core::DeviceState) override {}
    uint16_t demand_mode() const override { return 0; }
    mko::core::DeviceControl* control() const override { return nullptr; }
    void set_control(mko::core::DeviceControl*) override {}
    mko::DevConfigID lastConfigId() const override { return {}; }
    void set_lastConfigId(const mko::DevConfigID&) override {}
    bool is_export_enabled() const override { return false; }
    bool is_import_enabled() const override { return false; }
    void set_export_enabled(bool) override {}
    void set_import_enabled(bool) override {}
    void set_import_export_enabled(bool, bool) override {}
    void notify_info_changed() override {}
    void save() override {}
    void store_state() override {}
    void store_record() override {}
    // Stubs all share this empty id; override it where several must be told apart.
    std::string id() const override { return {}; }

private:
    mko::core::DeviceCommands commands_{nullptr};
};

} // namespace fixture

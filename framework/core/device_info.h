#pragma once
// The record of one device of the project: an MKO bus adapter (present now, or remembered
// from an earlier run) or a VXI instrument. It binds the hardware, carries the user's
// name, the control while the device is open, the five commands, the state and mode to
// restore at the next start, and it announces changes through the event hub.

#include "framework/core/core_device.h"
#include "framework/core/model/dev_config_id.h"
#include "framework/core/model/device_record.h"
#include "framework/core/device_commands.h"
#include "framework/io/metadata.h"

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

namespace mko::core {

class DeviceControl;
class Instrument;

enum DeviceClass : int32_t { dcMKO = 0, dcInstr = 1 };

enum DeviceState : int32_t {
    dsMissing = 0,   // adapter record without its adapter
    dsBusy = 1,      // in use by another program
    dsReady = 2,     // present, free and closed
    dsInspected = 3, // the adapter inspector is open and no module has the device
    dsPaused = 4,    // open in a mode, not running
    dsRunning = 5,   // open and running; an instrument whose panel program is open
};

namespace iface {

class DeviceInfo {
public:
    virtual void notify_commands_enabled_changed() = 0;
    virtual void notify_state_changed() = 0;
    virtual DeviceClass dev_class() const = 0;
    virtual ICoreDevInfoMKO* mko_dev_info() const = 0;
    virtual CoreDevice* mko_dev() const = 0;
    virtual Instrument* instr() const = 0;
    virtual void set_mko_dev_info(ICoreDevInfoMKO* hardware) = 0;
    virtual void set_instr(Instrument* instrument) = 0;
    virtual void update_dev() = 0;
    virtual std::string user_name() const = 0;
    virtual void set_user_name(const std::string& name) = 0;
    virtual std::string name() const = 0;
    // The bus type as the adapter library numbers it (BusTypeId).
    virtual int32_t busType() const = 0;
    virtual bool is_running() const = 0;
    virtual void set_running(bool running) = 0;
    virtual DeviceCommands* commands() = 0;
    virtual QWidget* inspector() const = 0;
    virtual void set_inspector(QWidget* inspector) = 0;
    virtual uint16_t current_mode() const = 0;
    virtual DeviceState state() const = 0;
    virtual DeviceState demand_state() const = 0;
    virtual void set_demand_state(DeviceState state) = 0;
    virtual uint16_t demand_mode() const = 0;
    virtual DeviceControl* control() const = 0;
    virtual void set_control(DeviceControl* control) = 0;
    virtual mko::DevConfigID lastConfigId() const = 0;
    virtual void set_lastConfigId(const mko::DevConfigID& id) = 0;
    virtual bool is_export_enabled() const = 0;
    virtual bool is_import_enabled() const = 0;
    virtual void set_export_enabled(bool enabled) = 0;
    virtual void set_import_enabled(bool enabled) = 0;
    virtual void set_import_export_enabled(bool import_enabled, bool export_enabled) = 0;
    virtual void notify_info_changed() = 0;
    virtual void save() = 0;
    // Takes the state, mode and configuration the device has now as the ones to restore,
    // then store_record().
    virtual void store_state() = 0;
    // Writes the record as it stands (its names, the states to restore) into the open
    // project; the file takes it at the project's next write.
    virtual void store_record() = 0;
    virtual std::string id() const = 0;
    virtual ~DeviceInfo() = default;
};

} // namespace iface

namespace detail {

// The record's own description of its adapter: what was last bound, or what the project
// file remembers. It stands in for the adapter while it is absent.
class FakeMkoDevInfo : public ICoreDevInfoMKO,
                       public mko::io::ISerializableImpl<FakeMkoDevInfo, mko::io::ISerializableImplBase> {
public:
    CoreDeviceId dev_id() const override { return dev_id_; }
    int32_t dev_type_id() const override { return dev_type_id_; }
    std::string dev_type() const override { return dev_type_; }
    int16_t modes() const override { return int16_t(modes_); }
    int32_t dev_no() const override { return -1; }
    bool is_present() const override { return false; }
    bool is_busy() const override { return true; }

    void before_load() override { *this = FakeMkoDevInfo(); }

    // Takes over what the bound adapter tells of itself.
    void copy_from(const ICoreDevInfoMKO& hardware);

private:
    friend class FakeMkoDevInfo_metaobject;
    CoreDeviceId dev_id_;
    std::string dev_type_;
    int32_t dev_type_id_ = 0;
    uint16_t modes_ = 0;
};

mko::io::IMetaobject* instance(const FakeMkoDevInfo*);

} // namespace detail

class DeviceInfo : public iface::DeviceInfo, public mko::io::ISerializableImpl<DeviceInfo, DeviceRecord> {
public:
    DeviceInfo();
    ~DeviceInfo() override;
    DeviceInfo(const DeviceInfo&) = delete;
    DeviceInfo& operator=(const DeviceInfo&) = delete;

    void notify_commands_enabled_changed() override;
    void notify_state_changed() override;
    DeviceClass dev_class() const override { return instrument_ ? dcInstr : dcMKO; }
    ICoreDevInfoMKO* mko_dev_info() const override;
    CoreDevice* mko_dev() const override;
    Instrument* instr() const override;
    void set_mko_dev_info(ICoreDevInfoMKO* hardware) override;
    void set_instr(Instrument* instrument) override;
    void update_dev() override;
    std::string user_name() const override { return user_name_; }
    void set_user_name(const std::string& name) override { user_name_ = name; }
    std::string name() const override;
    int32_t busType() const override;
    bool is_running() const override;
    void set_running(bool running) override;
    DeviceCommands* commands() override { return &commands_; }
    QWidget* inspector() const override { return inspector_; }
    void set_inspector(QWidget* inspector) override;
    uint16_t current_mode() const override;
    DeviceState state() const override;
    DeviceState demand_state() const override { return demand_state_; }
    void set_demand_state(DeviceState state) override { demand_state_ = state; }
    uint16_t demand_mode() const override { return demand_mode_; }
    DeviceControl* control() const override { return control_; }
    void set_control(DeviceControl* control) override { control_ = control; }
    mko::DevConfigID lastConfigId() const override { return last_config_; }
    void set_lastConfigId(const mko::DevConfigID& id) override { last_config_ = id; }
    bool is_export_enabled() const override;
    bool is_import_enabled() const override;
    void set_export_enabled(bool enabled) override;
    void set_import_enabled(bool enabled) override;
    void set_import_export_enabled(bool import_enabled, bool export_enabled) override;
    void notify_info_changed() override;
    void save() override;
    void store_state() override;
    void store_record() override;
    // The storage key: "dev.", the identity text, "/" and the type number in lower-case hex.
    std::string id() const override;

    void before_load() override;
    void serialize(mko::io::IArchiveNode& node) override;

private:
    friend class DeviceInfo_metaobject;
    // The hub when a notification may go out now, else null.
    static class QMKOEvents* audible_events();
    void install_fresh_substitute();

    DeviceControl* control_ = nullptr;
    DeviceClass stored_class_ = dcMKO;
    detail::FakeMkoDevInfo* stored_hardware_ = nullptr;
    std::string user_name_;
    ICoreDevInfoMKO* hardware_ = nullptr;
    std::unique_ptr<detail::FakeMkoDevInfo> substitute_;
    Instrument* instrument_ = nullptr;
    DeviceCommands commands_;
    DeviceState demand_state_ = dsReady;
    uint16_t demand_mode_ = 0;
    // Null again when the window goes without the tree (the main window's end).
    QPointer<QWidget> inspector_;
    mko::DevConfigID last_config_;
};

mko::io::IMetaobject* instance(const DeviceInfo*);

// Display order: adapters before instruments; adapters by identity, then type number.
bool operator<(const DeviceInfo& a, const DeviceInfo& b);
// The same for records seen through the interface (std::bad_cast for another class).
bool operator<(const iface::DeviceInfo& a, const iface::DeviceInfo& b);

// Build the "DeviceInfo" and "HardwareInfo" metaobjects at start-up.
void DeviceInfo_metaobject_registrar();
void FakeMkoDevInfo_metaobject_registrar();

} // namespace mko::core

// Device signals carry the record; queued connections need the type registered.
Q_DECLARE_METATYPE(mko::core::iface::DeviceInfo*)

// The stored record keeps its own substitute: "NULL" in a file never releases it.
MKO_POINTER_POLICY(mko::core::detail::FakeMkoDevInfo, false, true);

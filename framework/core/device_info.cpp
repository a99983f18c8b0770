/*
 * Keeps the record of one device: the adapter or instrument behind it, its state, and what of it
 * is stored in the workspace. An adapter record falls back on a substitute that carries the
 * identity of the last adapter set, so its name and key outlast the adapter. Whether the device
 * runs is kept in the stop command's enabled flag, from which state() works together with the
 * control and the inspector. For storing, store_state() takes a snapshot into plain members, and
 * the metaobjects map those to named fields.
 */
#include "framework/core/device_info.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/check.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_control.h"
#include "framework/core/device_mgr.h"
#include "framework/core/instrument.h"
#include "framework/core/vrt_device_info.h"
#include "framework/io/project/workspace.h"

#include <QtDebug>

#include <sstream>
#include <typeinfo>

namespace mko::core {

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;


// ---- the substitute ---------------------------------------------------------------------

namespace detail {

// Takes over identity and modes, not whether the adapter is present or busy. Modes are cut to the
// 16 bits that are stored: 0x12345 would become 0x2345.
void FakeMkoDevInfo::copy_from(const ICoreDevInfoMKO& hardware)
{
    dev_type_ = hardware.dev_type();
    dev_type_id_ = hardware.dev_type_id();
    modes_ = uint16_t(hardware.modes());
    dev_id_ = hardware.dev_id();
}

class FakeMkoDevInfo_metaobject : public IMetaobjectImpl<FakeMkoDevInfo> {
    using F = FakeMkoDevInfo;
    // The strings name the stored fields, so a renamed member must keep its string for records
    // already stored.
    Metafield<F, CoreDeviceId> dev_id_{&F::dev_id_, "dev_id_"};
    Metafield<F, std::string> dev_type_{&F::dev_type_, "dev_type_"};
    Metafield<F, int32_t> dev_type_id_{&F::dev_type_id_, "dev_type_id_", "%X"};
    Metafield<F, uint16_t> modes_{&F::modes_, "modes_", "%X"};

public:
    FakeMkoDevInfo_metaobject()
    {
        set_tag("HardwareInfo");
        append_field(dev_id_);
        append_field(dev_type_);
        append_field(dev_type_id_);
        append_field(modes_);
    }
};

// The pointer only selects the overload and is never read, which is why callers may pass a null
// one.
IMetaobject* instance(const FakeMkoDevInfo*)
{
    static FakeMkoDevInfo_metaobject metaobject;
    return &metaobject;
}

} // namespace detail

// ---- the record -------------------------------------------------------------------------

DeviceInfo::DeviceInfo() : substitute_(std::make_unique<detail::FakeMkoDevInfo>()), commands_(this)
{
    // hardware_ points at the substitute from the start, before the flags below are set, because
    // set_enabled() announces this record at once.
    hardware_ = substitute_.get();
    stored_hardware_ = substitute_.get();
    commands_.run_command()->set_enabled(true);
    commands_.switch_off_command()->set_enabled(true);
}

DeviceInfo::~DeviceInfo() = default;

// Null when there is no application or its events are muted; the notify methods then do nothing.
QMKOEvents* DeviceInfo::audible_events()
{
    MKOApplication* application = MKOApplication::instance();
    if (!application || application->events()->is_muted())
        return nullptr;
    return application->events();
}

void DeviceInfo::notify_commands_enabled_changed()
{
    if (QMKOEvents* events = audible_events())
        events->notifyDeviceCommandsEnabledChanged(this);
}

void DeviceInfo::notify_state_changed()
{
    if (QMKOEvents* events = audible_events())
        events->notifyDeviceStateChanged(this);
}

void DeviceInfo::notify_info_changed()
{
    if (QMKOEvents* events = audible_events())
        events->notifyDeviceInfoChanged(this);
}

ICoreDevInfoMKO* DeviceInfo::mko_dev_info() const
{
    MKO_CHECK(dev_class() == dcMKO);
    return hardware_;
}

CoreDevice* DeviceInfo::mko_dev() const
{
    MKO_CHECK(dev_class() == dcMKO);
    // Null while only the substitute stands for the adapter.
    return dynamic_cast<CoreDevice*>(hardware_);
}

Instrument* DeviceInfo::instr() const
{
    MKO_CHECK(dev_class() == dcInstr);
    return instrument_;
}

// Null brings the substitute back, still with the identity copied from the last adapter. The
// caller keeps ownership of the hardware.
void DeviceInfo::set_mko_dev_info(ICoreDevInfoMKO* hardware)
{
    if (!hardware) {
        hardware_ = substitute_.get();
        return;
    }
    hardware_ = hardware;
    substitute_->copy_from(*hardware);
}

void DeviceInfo::set_instr(Instrument* instrument)
{
    qDebug("%s: begin", Q_FUNC_INFO);
    instrument_ = instrument;
}

void DeviceInfo::update_dev()
{
    // An instrument record needs its instrument set before this call; the pointer is used
    // unchecked.
    if (dev_class() == dcInstr) {
        instrument_->update_state();
        return;
    }
    if (hardware_->is_present())
        if (CoreDevice* adapter = mko_dev())
            adapter->update_info();
}

namespace {
CoreDeviceId identity_of(const DeviceInfo& record)
{
    return record.dev_class() == dcInstr ? record.instr()->dev_id() : record.mko_dev_info()->dev_id();
}
} // namespace

std::string DeviceInfo::name() const
{
    return identity_of(*this).to_string();
}

int32_t DeviceInfo::busType() const
{
    return identity_of(*this).bus_type();
}

bool DeviceInfo::is_running() const
{
    // The cast is needed only because the command getters are not const; nothing is changed.
    return const_cast<DeviceCommands&>(commands_).stop_command()->is_enabled();
}

void DeviceInfo::set_running(bool running)
{
    // Each call announces a change at once. On a start, a listener told of the first one still
    // sees is_running() false, since the stop flag follows second; the state is announced when all
    // three flags agree.
    commands_.run_command()->set_enabled(!running);
    commands_.stop_command()->set_enabled(running);
    commands_.switch_off_command()->set_enabled(!running);
    notify_state_changed();
}

void DeviceInfo::set_inspector(QWidget* inspector)
{
    inspector_ = inspector;
    notify_state_changed();
}

uint16_t DeviceInfo::current_mode() const
{
    return control_ && control_->config() ? control_->config()->mode : 0;
}

// The order of the tests ranks the states. A missing adapter is dsMissing even with a control
// open, and an open control hides an inspector. With a control on a present adapter,
// set_running(true) gives dsRunning and set_running(false) dsPaused. An instrument goes by its own
// opened and busy flags, not by the stop command.
DeviceState DeviceInfo::state() const
{
    if (dev_class() == dcInstr) {
        if (instrument_->opened())
            return dsRunning;
        return instrument_->busy() ? dsBusy : dsReady;
    }
    if (!hardware_->is_present())
        return dsMissing;
    if (control_)
        return is_running() ? dsRunning : dsPaused;
    if (inspector_)
        return dsInspected;
    return hardware_->is_busy() ? dsBusy : dsReady;
}

bool DeviceInfo::is_export_enabled() const
{
    return const_cast<DeviceCommands&>(commands_).export_command()->is_enabled();
}

bool DeviceInfo::is_import_enabled() const
{
    return const_cast<DeviceCommands&>(commands_).import_command()->is_enabled();
}

void DeviceInfo::set_export_enabled(bool enabled)
{
    commands_.export_command()->set_enabled(enabled);
}

void DeviceInfo::set_import_enabled(bool enabled)
{
    commands_.import_command()->set_enabled(enabled);
}

void DeviceInfo::set_import_export_enabled(bool import_enabled, bool export_enabled)
{
    set_import_enabled(import_enabled);
    set_export_enabled(export_enabled);
}

void DeviceInfo::save()
{
    if (MKOApplication* application = MKOApplication::instance())
        application->device_mgr()->save();
}

void DeviceInfo::store_state()
{
    demand_state_ = state();
    demand_mode_ = current_mode();
    // Without an open configuration the id of the last one is kept, while the mode above becomes
    // 0.
    if (control_ && control_->config())
        last_config_ = control_->config()->id;
    store_record();
}

void DeviceInfo::store_record()
{
    MKOApplication* application = MKOApplication::instance();
    MKO_CHECK(application != NULL);
    application->workspace()->store_object(*this);
}

// The workspace key of an adapter record; mko_dev_info() checks the class. The type id is in
// lower-case hex without a prefix, so 26 ends the key with "/1a". The substitute yields the same
// key once the adapter is gone.
std::string DeviceInfo::id() const
{
    std::ostringstream key;
    key.flags(std::ios::hex);
    key << "dev." << mko_dev_info()->dev_id().to_string() << '/' << mko_dev_info()->dev_type_id();
    return key.str();
}

void DeviceInfo::install_fresh_substitute()
{
    // The old substitute dies here, so both pointers must move to the new one. A real adapter is
    // dropped from the record as well, until set_mko_dev_info() sets it again.
    substitute_ = std::make_unique<detail::FakeMkoDevInfo>();
    hardware_ = substitute_.get();
    stored_hardware_ = substitute_.get();
}

void DeviceInfo::before_load()
{
    // Defaults first, so that a field absent from the archive does not keep its earlier value. The
    // control, the inspector and the command flags are left alone.
    demand_state_ = dsReady;
    demand_mode_ = 0;
    last_config_ = mko::DevConfigID();
    install_fresh_substitute();
    stored_class_ = dev_class();
    user_name_.clear();
}

void DeviceInfo::serialize(mko::io::IArchiveNode& node)
{
    // The metafields read members, so the class is copied into one, and the hardware is written
    // from the substitute, never from the live adapter.
    stored_class_ = dev_class();
    stored_hardware_ = substitute_.get();
    node.write(*this, *metaobject());
}

class DeviceInfo_metaobject : public IMetaobjectImpl<DeviceInfo> {
    using D = DeviceInfo;
    Metafield<D, DeviceClass> class_{&D::stored_class_, "class"};
    Metafield<D, detail::FakeMkoDevInfo*> hardware_info_{&D::stored_hardware_, "hardware_info"};
    Metafield<D, std::string> user_name_{&D::user_name_, "user-defined-name"};
    Metafield<D, DeviceState> demand_state_{&D::demand_state_, "demand_state"};
    Metafield<D, uint16_t> demand_mode_{&D::demand_mode_, "demand_mode"};
    Metafield<D, mko::DevConfigID> last_config_{&D::last_config_, "lastConfigId"};

public:
    DeviceInfo_metaobject()
    {
        set_tag("DeviceInfo");
        append_field(class_);
        append_field(hardware_info_);
        append_field(user_name_);
        append_field(demand_state_);
        append_field(demand_mode_);
        append_field(last_config_);
        register_as_replacement_of(*instance(static_cast<const DeviceRecord*>(nullptr)));
    }
};

IMetaobject* instance(const DeviceInfo*)
{
    static DeviceInfo_metaobject metaobject;
    return &metaobject;
}

// A virtual terminal is stored with every field of a device record under a tag of its own.
class VRTDeviceInfo_metaobject : public IMetaobjectImpl<VRTDeviceInfo> {
public:
    VRTDeviceInfo_metaobject()
    {
        set_tag("VRTDeviceInfo");
        // instance() builds the other metaobject on demand, so it does not matter which of the two
        // is asked for first.
        inherit_fields(*instance(static_cast<const DeviceInfo*>(nullptr)));
    }
};

IMetaobject* instance(const VRTDeviceInfo*)
{
    static VRTDeviceInfo_metaobject metaobject;
    return &metaobject;
}

// Sorts by class, then by device id. Adapters with equal ids are told apart by type id;
// instruments with equal ids count as equivalent.
bool operator<(const DeviceInfo& a, const DeviceInfo& b)
{
    if (a.dev_class() != b.dev_class())
        return a.dev_class() < b.dev_class();
    if (a.dev_class() == dcInstr)
        return a.instr()->dev_id() < b.instr()->dev_id();
    const CoreDeviceId id_a = a.mko_dev_info()->dev_id();
    const CoreDeviceId id_b = b.mko_dev_info()->dev_id();
    if (!(id_a == id_b))
        return id_a < id_b;
    return a.mko_dev_info()->dev_type_id() < b.mko_dev_info()->dev_type_id();
}

bool operator<(const iface::DeviceInfo& a, const iface::DeviceInfo& b)
{
    // A reference cast: a record of another class throws std::bad_cast.
    return dynamic_cast<const DeviceInfo&>(a) < dynamic_cast<const DeviceInfo&>(b);
}

void DeviceInfo_metaobject_registrar()
{
    // The call is made for its effect: the first one constructs the static metaobject, whose
    // constructor also does the registration as a replacement.
    instance(static_cast<const DeviceInfo*>(nullptr));
}

void FakeMkoDevInfo_metaobject_registrar()
{
    instance(static_cast<const detail::FakeMkoDevInfo*>(nullptr));
}

} // namespace mko::core

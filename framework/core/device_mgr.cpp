/*
 * Matches the device records of the open project with the adapters and instruments found on the
 * machine, then keeps the result current until the devices are closed. hardware_ and instruments_
 * own the physical side, devices_ owns the records that point into them, and idevices_ is a
 * borrowed view of devices_ in the same order. init() searches the hardware and binds;
 * rebind_devices() repeats only the binding, for example after another project is loaded. After
 * that, periodic_check() polls states, reattaches USB adapters and saves changed configurations,
 * but it does nothing while busy_ is set. Removing or transferring a record changes the list
 * first, then stores it in the workspace and saves.
 */
#include "framework/core/device_mgr.h"

#include "framework/core/config_in_workspace.h"
#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_control.h"
#include "framework/core/device_window.h"
#include "framework/core/instrument.h"
#include "framework/core/instruments_list.h"
#include "framework/core/project_save_report.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/project/workspace.h"

#include "varnix3.h"

#include <QtDebug>

#include <algorithm>
#include <exception>
#include <optional>

namespace mko::core {

namespace {

constexpr int32_t kReattachableUsbType = 0x2620;
// Several terminals share one adapter and one window layout; they keep no parameters.
constexpr uint16_t kSeveralTerminals = 0x40;

// USB adapters get a record only as the one model the program supports.
bool acceptable(const CoreDevice& adapter)
{
    // Adapters on any other bus pass whatever their type. A refused adapter stays in hardware_ but
    // gets no record in bind_devices().
    return adapter.bus_type() != msp_Bus_USB || adapter.dev_type_id() == kReattachableUsbType;
}

bool less_record(const std::unique_ptr<DeviceInfo>& a, const std::unique_ptr<DeviceInfo>& b)
{
    return *a < *b;
}

bool less_adapter(const std::unique_ptr<CoreDevice>& a, const std::unique_ptr<CoreDevice>& b)
{
    // Compares identity alone, the same key the merge in bind_devices() steps by.
    return a->dev_id() < b->dev_id();
}

bool offers_modes_the_adapter_lacks(const ICoreDevInfoMKO& stored, const ICoreDevInfoMKO& adapter)
{
    // True when the stored record has a mode bit that the adapter does not. Stored 0x07 against
    // adapter 0x03 leaves 0x04, so true; stored 0x01 against 0x03 leaves 0, so an adapter with
    // more modes still fits.
    return (uint16_t(stored.modes()) & ~uint16_t(adapter.modes())) != 0;
}

} // namespace

DeviceMgr::DeviceMgr()
{
    qDebug("Enter DeviceMgr::DeviceMgr()");
    instruments_list_ = std::make_unique<TInstrumentsList>();
    qDebug("Exit DeviceMgr::DeviceMgr()");
}

DeviceMgr::~DeviceMgr()
{
    // The records go before the adapters and instruments they are bound to.
    idevices_.clear();
    devices_.clear();
}

mko::io::Workspace& DeviceMgr::workspace()
{
    // Needs a living application object: the instance is dereferenced without a test, so
    // everything here that reaches the project depends on it.
    return *MKOApplication::instance()->workspace();
}

void DeviceMgr::init()
{
    // FindHardware() appends to its lists without clearing them, so it belongs to the one start-up
    // call; a later change of project goes through rebind_devices().
    FindHardware();
    bind_devices();
    busy_ = false;
}

// Destroys the listed records and builds new ones, so no DeviceInfo pointer taken from the list
// may be kept across this call. The adapter and instrument objects stay as they are. The result
// tells whether the project was written.
bool DeviceMgr::rebind_devices(UnwrittenTold told)
{
    busy_ = true;
    // The records announce nothing while they are bound again.
    std::optional<QMKOEvents::Mute> mute;
    // The optional lets the mute start only when there is an event hub, yet last until the
    // function returns.
    if (MKOApplication* application = MKOApplication::instance())
        mute.emplace(*application->events());
    bool written = false;
    try {
        written = bind_devices(told);
    } catch (...) {
        // Without this reset a failed binding would leave periodic_check() switched off.
        busy_ = false;
        throw;
    }
    busy_ = false;
    return written;
}

void DeviceMgr::FindHardware()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    const int count = msp_GetNumberOfDevices();
    qDebug("%s: detected number of MKO devices: %d", Q_FUNC_INFO, count);
    for (int i = 0; i < count; ++i) {
        hardware_.push_back(std::make_unique<CoreDevice>(i));
        qDebug("%s: added a device: %s", Q_FUNC_INFO, hardware_.back()->id_string().c_str());
    }
    if (instruments_list_) {
        for (unsigned j = 0; j < instruments_list_->count(); ++j) {
            qDebug("%s: add instrument", Q_FUNC_INFO);
            instruments_.push_back(std::make_unique<Instrument>(instruments_list_->get(j)));
        }
    }
    // From here on a position in hardware_ no longer equals the library's device number, which was
    // given to CoreDevice at construction.
    std::sort(hardware_.begin(), hardware_.end(), less_adapter);
    qDebug("%s: end", Q_FUNC_INFO);
}

std::unique_ptr<DeviceInfo> DeviceMgr::new_record(CoreDevice* adapter)
{
    auto record = std::make_unique<DeviceInfo>();
    // The record only borrows the adapter, so the adapter has to outlive it.
    record->set_mko_dev_info(adapter);
    return record;
}

std::vector<DeviceRecord*> DeviceMgr::records_of(DeviceClass device_class) const
{
    // The pointers are borrowed and keep the list's order; use them before devices_ changes.
    std::vector<DeviceRecord*> records;
    for (const std::unique_ptr<DeviceInfo>& record : devices_)
        if (record->dev_class() == device_class)
            records.push_back(record.get());
    return records;
}

// Merges two lists sorted by identity, with i on the adapters and j on the records. With adapters
// A, C and stored records B, C: A is below B, so a new record for A goes in front; B has no
// adapter and stays absent; C meets C and is bound.
bool DeviceMgr::bind_devices(UnwrittenTold told)
{
    idevices_.clear();
    devices_.clear();
    for (std::unique_ptr<DeviceRecord>& stored : workspace().read_devices()) {
        // Only device records of this program's class can be bound; others are dropped.
        if (auto* record = dynamic_cast<DeviceInfo*>(stored.get())) {
            // Ownership passes from the base-class pointer to devices_; without the release both
            // would delete the record.
            stored.release();
            devices_.emplace_back(record);
        }
    }
    // The merge is correct only when both lists ascend by identity, so both are sorted right
    // before it.
    sort_devices();
    std::sort(hardware_.begin(), hardware_.end(), less_adapter);

    size_t i = 0;
    size_t j = 0;
    while (i < hardware_.size() && j < devices_.size()) {
        DeviceInfo* record = devices_[j].get();
        CoreDevice* adapter = hardware_[i].get();
        if (record->dev_class() != dcMKO) {
            ++j;
            continue;
        }
        if (!acceptable(*adapter)) {
            ++i;
            continue;
        }
        const CoreDeviceId stored_id = record->mko_dev_info()->dev_id();
        const CoreDeviceId adapter_id = adapter->dev_id();
        if (stored_id == adapter_id) {
            if (offers_modes_the_adapter_lacks(*record->mko_dev_info(), *adapter)) {
                // The stored device was a richer model: it stays absent beside the new one,
                // unless a record of that identity whose modes fit follows it.
                size_t fitting = j + 1;
                // Stops at the first record that is no adapter, has another identity or has
                // fitting modes; the test after the loop tells which. With adapter modes 0x03 and
                // two records of its identity storing 0x07 and 0x01, it stops at the second, which
                // is then bound while the first stays absent.
                while (fitting < devices_.size() && devices_[fitting]->dev_class() == dcMKO &&
                       devices_[fitting]->mko_dev_info()->dev_id() == adapter_id &&
                       offers_modes_the_adapter_lacks(*devices_[fitting]->mko_dev_info(), *adapter))
                    ++fitting;
                if (fitting < devices_.size() && devices_[fitting]->dev_class() == dcMKO &&
                    devices_[fitting]->mko_dev_info()->dev_id() == adapter_id) {
                    ++j; // the fitting record comes up next and is bound then
                    continue;
                }
                devices_.insert(devices_.begin() + long(j), new_record(adapter));
                ++i;
                // The new record now stands at j and the richer one at j + 1, so both are passed.
                j += 2;
                continue;
            }
            // Has to be read before the binding, since afterwards the record describes itself
            // through the new adapter and the two types would be equal.
            const bool type_changed = record->mko_dev_info()->dev_type_id() != adapter->dev_type_id();
            record->set_mko_dev_info(adapter);
            // Another model under the same identity replaces the state to restore with its present
            // one, so the one remembered for the old type is not applied to it.
            if (type_changed)
                record->store_state();
            ++i;
            ++j;
        } else if (adapter_id < stored_id) {
            // j stays on the inserted record. An adapter with a higher identity then steps past it
            // in the next round through the last branch.
            devices_.insert(devices_.begin() + long(j), new_record(adapter));
            ++i;
        } else {
            ++j;
        }
    }
    // Adapters beyond the last stored record, or all of them in an empty project, get new records
    // under the same model filter as in the merge.
    for (; i < hardware_.size(); ++i)
        if (acceptable(*hardware_[i]))
            devices_.push_back(new_record(hardware_[i].get()));

    sort_devices();
    // Stored before the instruments join the list: their records are built anew at every binding
    // and do not go into the project.
    workspace().store_devices(records_of(dcMKO));
    const bool written = write_project(told);

    for (const std::unique_ptr<Instrument>& instrument : instruments_) {
        auto record = std::make_unique<DeviceInfo>();
        record->set_instr(instrument.get());
        devices_.push_back(std::move(record));
    }
    sort_devices();
    rebuild_interface_list();
    return written;
}

void DeviceMgr::sort_devices()
{
    // Stable, so records that compare equal keep their relative order.
    std::stable_sort(devices_.begin(), devices_.end(), less_record);
}

void DeviceMgr::rebuild_interface_list()
{
    // Must follow every change of devices_, or the view would hold dangling pointers and its
    // indexes would no longer match.
    idevices_.clear();
    for (const std::unique_ptr<DeviceInfo>& record : devices_)
        idevices_.push_back(record.get());
}

void DeviceMgr::periodic_check()
{
    if (busy_)
        return;
    monitor_devices();
    reattach_usb_devices();
    save_if_modified();
}

void DeviceMgr::monitor_devices()
{
    for (iface::DeviceInfo* record : idevices_) {
        switch (record->dev_class()) {
        case dcMKO: {
            // Devices with a control are left alone, and so are absent ones, which only
            // reattach_usb_devices() can bring back between two bindings.
            if (!record->mko_dev_info()->is_present() || record->control())
                break;
            // The state is taken before and after the refresh, so listeners hear only of a real
            // change and not of every poll.
            const DeviceState before = record->state();
            if (CoreDevice* adapter = record->mko_dev())
                adapter->update_info();
            if (MKOApplication::instance() && record->state() != before)
                record->notify_state_changed();
            break;
        }
        case dcInstr: {
            Instrument* instrument = record->instr();
            const bool was_opened = instrument->opened();
            const bool was_busy = instrument->busy();
            instrument->update_state();
            if ((MKOApplication::instance() && instrument->opened() != was_opened) || instrument->busy() != was_busy)
                record->notify_state_changed();
            break;
        }
        default:
            qDebug("%s: unknown class of device", Q_FUNC_INFO);
        }
    }
}

void DeviceMgr::reattach_usb_devices()
{
    // One index serves both lists, which works because rebuild_interface_list() keeps them
    // parallel.
    for (size_t k = 0; k < idevices_.size(); ++k) {
        DeviceInfo* record = devices_[k].get();
        if (record->dev_class() != dcMKO || record->busType() != msp_Bus_USB || record->mko_dev_info()->is_present())
            continue;
        for (const std::unique_ptr<CoreDevice>& adapter : hardware_) {
            if (adapter->bus_type() != msp_Bus_USB)
                continue;
            // Refreshed before the comparison, because the type and identity read earlier may be
            // out of date once an adapter is plugged in again.
            adapter->update_info();
            if (adapter->dev_type_id() == kReattachableUsbType && adapter->dev_id() == record->mko_dev_info()->dev_id()) {
                record->set_mko_dev_info(adapter.get());
                record->notify_state_changed();
            }
        }
    }
}

// Configurations and windows exist only while a device has a control, but states are stored for
// closed devices too. syncOnlyModified narrows the configurations alone; windows and states ignore
// it.
void DeviceMgr::sync_devices(int flags)
{
    for (const std::unique_ptr<DeviceInfo>& record : devices_) {
        if (record->dev_class() != dcMKO)
            continue;
        if (DeviceControl* control = record->control()) {
            const bool only_modified = flags & syncOnlyModified;
            if ((flags & syncConfigs) && control->config() && (!only_modified || control->config()->is_modified()))
                save_to_workspace(*control->config());
            if ((flags & syncWindows) && control->window() && record->current_mode() != kSeveralTerminals)
                control->window()->storeParameters();
        }
        if (flags & syncStates)
            record->store_state();
    }
}

void DeviceMgr::save()
{
    // Takes every open configuration, modified or not, but neither window layouts nor states;
    // those are included by keep_for_next_start().
    sync_devices(syncConfigs);
    save_project_reporting(workspace());
}

void DeviceMgr::save_if_modified()
{
    sync_devices(syncConfigs | syncOnlyModified);
    save_project_reporting(workspace(), true);
}

bool DeviceMgr::keep_for_next_start(UnwrittenTold told)
{
    // A failure here is reported and the project is still written, so whatever was synchronized
    // before it is kept. The result speaks of the write only, not of this step.
    try {
        sync_devices(syncAll);
    } catch (const std::exception& error) {
        Output::error(to_qstring(error.what()));
    }
    return write_project(told);
}

bool DeviceMgr::write_project(UnwrittenTold told)
{
    // With UnwrittenTold::here a failed write is reported at this point; otherwise the caller gets
    // only the result and has to act on it.
    return told == UnwrittenTold::here ? save_project_reporting(workspace()) : workspace().save();
}

void DeviceMgr::close_devices()
{
    // Copied: a window's end may announce changes that refresh the list.
    const std::vector<iface::DeviceInfo*> records = idevices_;
    // Every run stops before any adapter closes: a controller still sending to a terminal
    // whose adapter is gone would talk to nothing. The stop ends a run as the stop button
    // does: its trace is written to the end.
    for (iface::DeviceInfo* record : records)
        if (record->control() && record->is_running())
            record->commands()->stop_command()->exec_admitted();
    for (iface::DeviceInfo* record : records) {
        DeviceControl* control = record->control();
        if (!control)
            continue;
        // Detached before the deletion, so code that runs while the control is being destroyed
        // finds the record already closed.
        record->set_control(nullptr);
        delete control; // with its window and configuration; closes the adapter
        record->notify_state_changed();
    }
}

void DeviceMgr::store_mko_devices()
{
    // Updates only the workspace's list; the callers save the workspace afterwards.
    workspace().store_devices(records_of(dcMKO));
}

// Hands the record to the caller instead of destroying it. The result is null when the record is
// not listed.
std::unique_ptr<DeviceInfo> DeviceMgr::remove_from_list(DeviceInfo* record)
{
    std::unique_ptr<DeviceInfo> taken;
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [record](const auto& listed) { return listed.get() == record; });
    if (found != devices_.end()) {
        taken = std::move(*found);
        devices_.erase(found);
    }
    rebuild_interface_list();
    return taken;
}

bool DeviceMgr::remove_device(iface::DeviceInfo* device)
{
    auto* record = dynamic_cast<DeviceInfo*>(device);
    if (!record || record->mko_dev_info()->is_present())
        return false;
    // The user agreed to forget the device with its configurations: they leave the
    // project, and so do the temporary trace files that only they named.
    const CoreDeviceId id = record->mko_dev_info()->dev_id();
    for (const mko::io::DeviceConfig_envelope& stored : workspace().list_configs(nullptr, &id))
        remove_config_and_its_trace_files(workspace(), stored.description.confId.key());
    // removed_ keeps the object alive, so a pointer still held elsewhere stays valid. The record
    // must leave the list before the next call stores it, or it would be written back into the
    // project.
    removed_.push_back(remove_from_list(record));
    store_mko_devices();
    MKOApplication::instance()->save_workspace();
    return true;
}

bool DeviceMgr::transfer_device(DeviceInfo* from, DeviceInfo* to)
{
    if (!to->mko_dev_info()->is_present())
        return false;
    // A working copy: transfer_configs() gets its address, and the lookup and assignment below use
    // the copy as that call left it.
    mko::DevConfigID moved_last = from->lastConfigId();
    // Configuration numbers start at 1; zero or less means the device has no last configuration.
    const bool last_takes_part = moved_last.confno >= 1;
    workspace().transfer_configs(from->mko_dev_info()->dev_id(), to->mko_dev_info()->dev_id(),
                                 last_takes_part ? &moved_last : nullptr);
    if (last_takes_part) {
        const mko::DevConfigID own_last = to->lastConfigId();
        bool take_moved = own_last.confno <= 0;
        if (!take_moved) {
            const mko::io::DeviceConfig_envelope* moved = workspace().find_config(moved_last);
            const mko::io::DeviceConfig_envelope* own = workspace().find_config(own_last);
            // The later save wins and equal times keep the destination's own. If either
            // configuration cannot be found, the moved one is taken.
            take_moved = !moved || !own || moved->description.lastSaved > own->description.lastSaved;
        }
        if (take_moved)
            to->set_lastConfigId(moved_last);
    }
    // A name the user already gave the destination is never overwritten.
    if (to->user_name().empty() && !from->user_name().empty())
        to->set_user_name(from->user_name());
    removed_.push_back(remove_from_list(from));
    store_mko_devices();
    MKOApplication::instance()->save_workspace();
    return true;
}

bool DeviceMgr::remap_device(const std::string& from_key, const std::string& to_key)
{
    DeviceInfo* source = nullptr;
    DeviceInfo* destination = nullptr;
    for (const std::unique_ptr<DeviceInfo>& listed : devices_) {
        DeviceInfo* record = listed.get();
        if (record->dev_class() != dcMKO)
            continue;
        const bool present = record->mko_dev_info()->is_present();
        const std::string key = record->id();
        // The source must be absent and the destination present, so one record can never fill both
        // roles, even when the two keys are equal.
        if (key == from_key && !present)
            source = record;
        if (key == to_key && present)
            destination = record;
        if (source && destination)
            break;
    }
    if (!source || !destination)
        return false;
    return transfer_device(source, destination);
}

} // namespace mko::core

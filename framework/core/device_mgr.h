#pragma once
// Knows every device of the open project and keeps that list in step with the hardware:
// adapters found at start-up are bound to the project's device records, absent adapters
// stay in the list, and a periodic check follows adapters as they come and go.

#include "framework/core/device_info.h"

#include <memory>
#include <string>
#include <vector>

class TInstrumentsList;

namespace mko::io {
class Workspace;
}

namespace mko::core {

class CoreDevice;
class Instrument;

class DeviceMgr {
public:
    // What sync_devices() stores into the project.
    enum SyncFlags {
        syncConfigs = 1,           // the configuration of every open adapter device
        syncWindows = 2,           // the window parameters of every open adapter device
        syncStates = 4,            // every adapter record's state
        syncAll = syncConfigs | syncWindows | syncStates, // what the project keeps of its devices, as Выход writes it
        syncOnlyModified = 0x40000000, // with syncConfigs: only configurations marked modified
    };

    // Who tells the user of a project that could not be written.
    enum class UnwrittenTold {
        here,      // through Output, once for each run of failed writes
        by_caller, // the caller, who asks the user what to do about it or tells it his way
    };

    DeviceMgr();
    ~DeviceMgr();
    DeviceMgr(const DeviceMgr&) = delete;
    DeviceMgr& operator=(const DeviceMgr&) = delete;

    // Finds the hardware once and binds the project's records to it.
    void init();
    // After another project was opened: its records, the same hardware, written into it.
    // False when that write failed.
    bool rebind_devices(UnwrittenTold told = UnwrittenTold::here);
    // Called by the device tree every few seconds; idle while the list is being built.
    void periodic_check();
    void sync_devices(int flags);
    void save();
    void save_if_modified();

    // Every device's record stored as it stands now (syncAll: its configuration, its window's
    // place, its state: running, open, closed or absent), then the project written: what the
    // next start opens again and offers to run again. Every end of the program does it before
    // any device is switched off, and so do Save and the project commands that give the
    // project up. False when the project was not written. A record that cannot be stored is
    // told through Output, and the others are written all the same.
    bool keep_for_next_start(UnwrittenTold told = UnwrittenTold::here);
    // The program's end: every open device stops (its trace is written to the end) and is
    // closed, its control, window and configuration deleted, before the windows around
    // them go. The project is not written.
    void close_devices();

    // Takes an absent adapter device out of the project; false for a present one.
    bool remove_device(iface::DeviceInfo* record);
    // Moves the configurations of the absent device with key `from_key` onto the present
    // device with key `to_key`.
    bool remap_device(const std::string& from_key, const std::string& to_key);
    bool transfer_device(DeviceInfo* from, DeviceInfo* to);

    int device_count() const { return int(idevices_.size()); }
    iface::DeviceInfo* device_at(int index) const { return idevices_.at(size_t(index)); }
    TInstrumentsList* instrument_list() const { return instruments_list_.get(); }
    bool is_busy() const { return busy_; }

private:
    void FindHardware();
    bool bind_devices(UnwrittenTold told = UnwrittenTold::here);
    void monitor_devices();
    void reattach_usb_devices();
    void store_mko_devices();
    void sort_devices();
    void rebuild_interface_list();
    // Takes the record out of the list and hands it to the caller.
    std::unique_ptr<DeviceInfo> remove_from_list(DeviceInfo* record);
    static std::unique_ptr<DeviceInfo> new_record(CoreDevice* adapter);
    // The records whose class is `device_class`, in list order.
    std::vector<DeviceRecord*> records_of(DeviceClass device_class) const;
    mko::io::Workspace& workspace();
    // Saves the project; a failure told as `told` says.
    bool write_project(UnwrittenTold told);

    // What the device tree lists: the records below, in the same order.
    std::vector<iface::DeviceInfo*> idevices_;
    std::vector<std::unique_ptr<DeviceInfo>> devices_;
    // Records taken out of the project; kept until the end, as the device tree may still
    // hold them for a moment.
    std::vector<std::unique_ptr<DeviceInfo>> removed_;
    std::vector<std::unique_ptr<CoreDevice>> hardware_;
    std::unique_ptr<TInstrumentsList> instruments_list_;
    std::vector<std::unique_ptr<Instrument>> instruments_;
    bool busy_ = true;
};

} // namespace mko::core

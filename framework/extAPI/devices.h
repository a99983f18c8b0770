#pragma once
// The device access layer of scripts: it numbers the devices a script can use, opens a
// device in a mode through the same modules as the device tree, and hands out wrappers
// that drive an open device through its control. It knows nothing of the script engine:
// every failure is an exception whose what() is the text the script gets.

#include "framework/core/device_hold.h"
#include "framework/core/model/core_device_id.h"

#include <QIODevice>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace mko::core::iface {
class DeviceInfo;
}

namespace mko::core {
class DeviceCommand;
class DeviceCommands;
class DeviceControl;
}

namespace mko::extAPI {

// The device with script number `number`: the position among the present adapters in the
// device manager's order. Throws std::runtime_error when there is none.
mko::core::iface::DeviceInfo* find_real_device(int number);

// An open device as a script drives it. It never keeps the device's control: it asks the
// device for it at every call, so a device the user switched off gives an error, never a
// dangling pointer. While it lives the device is held: no project command, and no closing
// of the main window, takes the device away or binds its record afresh, so the record it
// names stays the device's own. The object belongs to the opening it was made for: once
// the device is switched off (by this run, a nested run or the program) it holds nothing
// and drives nothing, also after the user opened the device again, until the script takes
// the device anew (Devices.open_already_opened). Once its hold has ended, a new or another
// project may delete the record: the object then refuses every call, naming its device,
// and never reads the record again.
class Device {
public:
    enum MemoryBank { DefaultBank = 0, AdditionalTesterBank = 1 };

    // With `switch_off_on_delete` the destructor switches the device off.
    Device(mko::core::iface::DeviceInfo* device, bool switch_off_on_delete);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    void run();
    void stop();
    // Switches the device off: its control (and window) may be gone afterwards.
    void close();
    void save_trace_as_text(const QString& file_name);
    void wait_for_end();
    void load_config_from_file(const QString& file_name);

    // Writes `size` words of a memory bank from `address` into a text file (device_dump.cpp).
    void dump(const QString& file_name, QIODevice::OpenMode mode, unsigned long address, unsigned long size,
              MemoryBank bank);
    // Writes registers 0 to 15, one named line each.
    void dump_registers(const QString& file_name, QIODevice::OpenMode mode);

    // The device's record; null once the project it belonged to has deleted it.
    mko::core::iface::DeviceInfo* info() const;

    // Holds the device again when its switch-off ended the hold (the device is open again).
    void take_again();
    // False once the device was switched off after this object was made or taken again.
    bool holds_its_opening() const;

private:
    // Makes a call on the device's control; a device that lost its adapter in it is
    // switched off whole before the call's result or error goes on.
    template <typename Call>
    void on_device(Call call);
    // The device's control; throws when the device is not open any more.
    mko::core::DeviceControl& control() const;
    // The control, once the device's command for the call lets a script through; throws
    // the refusal's text otherwise.
    mko::core::DeviceControl& admitted(mko::core::DeviceCommand* command) const;
    // The handle of the open adapter; throws for an instrument or a closed adapter.
    int open_adapter_handle() const;
    // The device's record; throws "not open" once the record is gone.
    mko::core::iface::DeviceInfo& record() const;
    // The refusal of a device that is not open, naming it.
    [[noreturn]] void fail_not_open() const;

    mko::core::iface::DeviceInfo* dev_info_;
    // The record's commands live exactly as long as the record: null once it is deleted.
    QPointer<mko::core::DeviceCommands> record_alive_;
    // Kept apart from the record, which may go before this object.
    QString name_;
    bool switch_off_on_delete_;
    std::optional<mko::core::DeviceHold> hold_;
};

// What a script may ask about a numbered device. It names the device by its adapter's
// identity, never by the record it was made from: New project and Open bind the records
// afresh, and the object must neither read a deleted record nor answer for another
// adapter. Each query finds the adapter's record again; one no longer in the project
// throws.
class DeviceInfo {
public:
    explicit DeviceInfo(const mko::core::iface::DeviceInfo& device);
    virtual ~DeviceInfo() = default;

    int state() const;
    QString name() const;
    int bus_type() const;
    int mko_device_type() const;
    int modes() const;
    // The device's record now; throws when the project no longer has it.
    mko::core::iface::DeviceInfo* info() const;
    bool names(const mko::core::iface::DeviceInfo& device) const;

private:
    mko::core::CoreDeviceId id_;
};

// The wrappers of one script run. Destroying it deletes them and leaves every device as
// it is: what the script opened stays open with its window.
class Devices {
public:
    Devices() = default;
    virtual ~Devices();
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    int ndevices() const;
    DeviceInfo* get_info(int number);
    // Opens the device in the mode (1 BC, 2 RT, 4 MT, 0x20 tester).
    Device* open(int number, unsigned short mode);
    // A wrapper of a device that is already open; the same one at every call.
    Device* open_already_opened(int number);
    // Switches the device off and deletes the wrapper. A wrapper this object does not
    // hold is refused; a failed switch-off keeps it.
    void close(Device* device);
    // The first ready device (state 2 exactly) whose adapter offers the mode, else -1.
    int find_device_which_support_such_mode(unsigned short mode);

    bool holds(const Device* device) const;

private:
    Device* wrapper_of(mko::core::iface::DeviceInfo* device) const;

    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::unique_ptr<DeviceInfo>> infos_;
};

} // namespace mko::extAPI

#pragma once
// Hardware objects: one per bus adapter that the adapter library reports.

#include "framework/core/model/core_device_id.h"

#include <cstdint>
#include <memory>
#include <string>

// The adapter library's record stays out of this header: windows see adapters only
// through these classes, never the library itself.
struct msp_DeviceInfoEx;

namespace mko::core {

// An adapter as the device records see it: present (CoreDevice) or remembered from the
// project while absent.
class ICoreDevInfoMKO {
public:
    virtual ~ICoreDevInfoMKO() = default;
    virtual CoreDeviceId dev_id() const = 0;
    virtual int32_t dev_type_id() const = 0;
    virtual std::string dev_type() const = 0;
    virtual int16_t modes() const = 0;
    virtual int32_t dev_no() const = 0;
    virtual bool is_present() const = 0;
    virtual bool is_busy() const = 0;
};

// What the library tells of one adapter number.
class CoreDeviceInfo : public ICoreDevInfoMKO {
public:
    explicit CoreDeviceInfo(int32_t dev_no);
    ~CoreDeviceInfo() override;

    // Reads the library's record again (the device manager does it while polling).
    void update_info();
    // The bus type as the library numbers it (BusTypeId).
    int32_t bus_type() const;

    CoreDeviceId dev_id() const override;
    int32_t dev_type_id() const override;
    std::string dev_type() const override;
    int16_t modes() const override;
    int32_t dev_no() const override { return dev_no_; }
    bool is_present() const override { return true; }
    bool is_busy() const override;

    int8_t available_freq() const;
    bool freq_available(int code) const { return code >= 0 && code < 8 && (available_freq() >> code & 1); }
    uint32_t ram_on_crystal_size() const;
    uint32_t ram_on_board_size() const;
    const msp_DeviceInfoEx& info() const { return *info_; }

private:
    int32_t dev_no_;
    std::unique_ptr<msp_DeviceInfoEx> info_;
};

// An adapter that can be opened: the handle goes to every library call.
class CoreDevice : public CoreDeviceInfo {
public:
    explicit CoreDevice(int32_t dev_no) : CoreDeviceInfo(dev_no) {}
    CoreDevice(const CoreDevice&) = delete;
    CoreDevice& operator=(const CoreDevice&) = delete;

    // False on failure, with the library's error (and the system's for error 4) kept.
    // An open handle is closed first, so no handle is ever lost.
    bool open(int flags);
    // Releases the register cache of the handle first when it holds one.
    void close();
    bool reopen(int flags);

    bool is_open() const { return handle_ != 0; }
    int handle() const { return handle_; }
    int mode() const { return mode_; }
    int library_error() const { return library_error_; }
    uint32_t system_error() const { return system_error_; }
    std::string id_string() const { return dev_id().to_string(); }

private:
    int handle_ = 0;
    int mode_ = 0;
    int library_error_ = 0;
    uint32_t system_error_ = 0;
};

} // namespace mko::core

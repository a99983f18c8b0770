/*
 * Wraps the adapter library: the info class keeps a copy of the library's record for one adapter
 * number, and the device class adds the handle to open and close it. Getters read that copy, so
 * what they return, the busy flag included, is as old as the last update_info(). A zero handle
 * means closed, and both open() and close() rely on it.
 */
#include "framework/core/core_device.h"

#include "varnix3.h"

#include <cerrno>
#include <cwctype>
#include <type_traits>

namespace mko::core {

// The device model numbers bus types as the library does.
static_assert(std::is_same_v<msp_BusType, int32_t>);
// bus_type() returns the library's number unconverted, so a mismatch has to stop the build.
static_assert(int(btPCI) == msp_Bus_PCI && int(btUSB) == msp_Bus_USB && int(btNULL) == msp_Bus_NULL
              && int(btVXI) == msp_Bus_VXI);

namespace {

// A decimal number as a stream extraction reads it: leading blanks skipped, digits up to
// the first other character; 0 when there are none.
uint32_t serial_number(const wchar_t* text)
{
    if (!text)
        return 0;
    while (std::iswspace(wint_t(*text)))
        ++text;
    // Leading zeros drop out and a value beyond 32 bits wraps around: "  0042A" gives 42.
    uint32_t number = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text)
        number = number * 10 + uint32_t(*text - L'0');
    return number;
}

} // namespace

CoreDeviceInfo::CoreDeviceInfo(int32_t dev_no) : dev_no_(dev_no), info_(std::make_unique<msp_DeviceInfoEx>())
{
    update_info();
}

CoreDeviceInfo::~CoreDeviceInfo() = default;

void CoreDeviceInfo::update_info()
{
    // The record is refilled in place, so a reference obtained from info() stays valid and shows
    // the new contents.
    msp_GetDeviceInfoEx(dev_no_, info_.get());
}

int32_t CoreDeviceInfo::bus_type() const
{
    return info_->bus_type;
}

int32_t CoreDeviceInfo::dev_type_id() const
{
    return int32_t(info_->type_id);
}

std::string CoreDeviceInfo::dev_type() const
{
    // A std::string must not be built from a null pointer, so a missing type name becomes empty
    // text.
    return info_->type_name ? info_->type_name : "";
}

int16_t CoreDeviceInfo::modes() const
{
    return info_->modes;
}

bool CoreDeviceInfo::is_busy() const
{
    return info_->busy != 0;
}

int8_t CoreDeviceInfo::available_freq() const
{
    return info_->freq_mask;
}

uint32_t CoreDeviceInfo::ram_on_crystal_size() const
{
    return info_->ram_on_chip_words;
}

uint32_t CoreDeviceInfo::ram_on_board_size() const
{
    return info_->ram_on_board_words;
}

CoreDeviceId CoreDeviceInfo::dev_id() const
{
    // Each bus is identified differently: PCI and VXI by the instance number, USB by the number at
    // the start of its serial text.
    switch (info_->bus_type) {
    case msp_Bus_PCI:
        return CoreDeviceId::pci(info_->instance, -1);
    case msp_Bus_USB:
        return CoreDeviceId::usb(serial_number(info_->serial));
    case msp_Bus_VXI:
        return CoreDeviceId::vxi(info_->instance);
    default:
        return CoreDeviceId();
    }
}

bool CoreDevice::open(int flags)
{
    if (is_open())
        close();
    // The requested flags are kept even if opening fails, so mode() alone does not show that the
    // device is open.
    mode_ = flags;
    handle_ = msp_OpenEx(dev_no(), flags);
    if (handle_ != 0)
        return true;
    library_error_ = msp_GetLastError();
    // errno is read straight after the library calls, before other code can change it.
    if (library_error_ == MSP_ERR_SYSTEM_ERROR)
        system_error_ = uint32_t(errno);
    return false;
}

void CoreDevice::close()
{
    if (!is_open())
        return;
    // The cache is looked up by handle, so it is released while the handle is still open.
    if (cash_IsDevIntoCash(handle_))
        cash_ReleaseDeviceCash(handle_);
    msp_Close(handle_);
    // Zeroing the handle makes a repeated close() return at once.
    handle_ = 0;
}

bool CoreDevice::reopen(int flags)
{
    close();
    return open(flags);
}

} // namespace mko::core

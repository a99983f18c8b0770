/*
 * Switches the adapter library's register cache on and off and passes latch and refresh requests
 * on to it. check_support() decides from the command-line choice and the bus whether the cache is
 * wanted, activate() turns it on, and only then do write_latch(), refresh() and auto_update_on()
 * reach the library. The flags record how far these steps got, and a library error goes through
 * fail(), which returns false or throws.
 */
#include "framework/core/device_cash.h"

#include "framework/core/core_device.h"
#include "framework/core/msp_error.h"

#include "varnix3.h"

namespace {
CashOption current_cash_option = CashOption::automatic;
constexpr uint32_t kAutoUpdateCacheKind = 10;
constexpr int kAutoUpdateTuning = 11;
} // namespace

void set_cash_option(CashOption option)
{
    current_cash_option = option;
}

CashOption cash_option()
{
    return current_cash_option;
}

DeviceCash::DeviceCash(mko::core::CoreDevice* device) : m_dev(device)
{
    init();
}

DeviceCash::~DeviceCash()
{
    throw_on_error_ = false; // nothing may leave a destructor
    release();
}

bool DeviceCash::fail(int code, const char* context) const
{
    if (throw_on_error_)
        throw msp::rtl_error(code, "%s", context);
    return false;
}

bool DeviceCash::init()
{
    // Throwing is switched off too, so a failed support check here returns false, and an owner
    // that wants exceptions must ask for them again after each init(). A closed adapter counts as
    // success with the cache left disabled.
    enabled_ = auto_update_capable_ = active_ = auto_update_on_ = throw_on_error_ = false;
    return m_dev->is_open() ? check_support() : true;
}

bool DeviceCash::check_support()
{
    const bool wanted = current_cash_option == CashOption::on ||
                        (current_cash_option == CashOption::automatic && m_dev->bus_type() == msp_Bus_USB);
    if (!wanted)
        return true;
    // Set before the query: when the device information cannot be read, the cache stays enabled
    // and only auto update is left out.
    enabled_ = true;
    msp_DeviceInfo record{};
    if (const int result = msp_GetDeviceInfo(m_dev->dev_no(), &record))
        return fail(result, "msp_GetDeviceInfo(m_dev->dev_no() , &DI)");
    if (record.cache_kind == kAutoUpdateCacheKind)
        auto_update_capable_ = true;
    return true;
}

bool DeviceCash::activate()
{
    if (enabled_ && !active_) {
        if (const int result = cash_ActivateDeviceCash(m_dev->handle()))
            return fail(result, "cash_ActivateDeviceCash(m_dev->handle())");
        active_ = true;
    }
    return active_;
}

bool DeviceCash::release()
{
    if (!active_)
        return true;
    // Both flags fall before the library call because fail() may throw; a second release() then
    // returns at once.
    active_ = false;
    auto_update_on_ = false;
    if (const int result = cash_ReleaseDeviceCash(m_dev->handle()))
        return fail(result, "cash_ReleaseDeviceCash(m_dev->handle())");
    return true;
}

bool DeviceCash::write_latch()
{
    if (!active_)
        return false;
    if (const int result = cash_WriteLatch(m_dev->handle()))
        return fail(result, "cash_WriteLatch(m_dev->handle())");
    return true;
}

bool DeviceCash::refresh(int)
{
    if (!active_)
        return false;
    if (const int result = cash_RefreshRegPreparation(m_dev->handle(), cash_ALL_REGISTERS))
        return fail(result, "cash_RefreshRegPreparation(m_dev->handle(), cash_ALL_REGISTERS)");
    // Reached only when the preparation for all registers succeeded; otherwise no refresh latch is
    // sent.
    if (const int result = cash_RefreshLatch(m_dev->handle()))
        return fail(result, "cash_RefreshLatch(m_dev->handle())");
    return true;
}

bool DeviceCash::auto_update_on()
{
    // Already on: stay on, so the flag keeps telling what the library does.
    if (auto_update_on_)
        return true;
    if (!active_ || !auto_update_capable_)
        return false;
    cash_Tune(kAutoUpdateTuning);
    if (const int result = cash_AutoUpdateOn(m_dev->handle()))
        return fail(result, "cash_AutoUpdateOn(m_dev->handle())");
    auto_update_on_ = true;
    return true;
}

bool DeviceCash::auto_update_off()
{
    if (auto_update_on_) {
        // On failure the flag stays set, so a later call tries again.
        if (const int result = cash_AutoUpdateOff(m_dev->handle()))
            return fail(result, "cash_AutoUpdateOff(m_dev->handle())");
        auto_update_on_ = false;
    }
    return !auto_update_on_;
}

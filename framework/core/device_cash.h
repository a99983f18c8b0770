#pragma once
// The adapter library's register cache for one open adapter: register writes collect on
// the host and reach the adapter when latched; reads come from the cache after a refresh.

namespace mko::core {
class CoreDevice;
}

// The command-line choice of "cash": always, never, or for USB adapters only.
enum class CashOption { on = 0, off = 1, automatic = 2 };
void set_cash_option(CashOption option);
CashOption cash_option();

class DeviceCash {
public:
    explicit DeviceCash(mko::core::CoreDevice* device);
    ~DeviceCash();
    DeviceCash(const DeviceCash&) = delete;
    DeviceCash& operator=(const DeviceCash&) = delete;

    // Clears every flag and decides anew whether the cache is used (after a reopen too).
    bool init();
    bool check_support();
    bool activate();
    // Inactive afterwards, even when the library call fails.
    bool release();
    bool write_latch();
    // Refreshes all registers; the number is accepted for the callers' sake only.
    bool refresh(int reg = 0);
    bool auto_update_on();
    bool auto_update_off();

    bool is_enabled() const { return enabled_; }
    bool is_active() const { return active_; }
    bool auto_update_capable() const { return auto_update_capable_; }
    bool is_auto_update_on() const { return auto_update_on_; }
    void set_throw_on_error(bool throw_on_error) { throw_on_error_ = throw_on_error; }

private:
    // False, or msp::rtl_error with the library's code when the owner asked for that.
    bool fail(int code, const char* context) const;

    mko::core::CoreDevice* m_dev;
    bool enabled_ = false;
    bool auto_update_capable_ = false;
    bool active_ = false;
    bool auto_update_on_ = false;
    bool throw_on_error_ = false;
};

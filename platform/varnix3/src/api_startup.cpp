// Entry points: start-up, enumeration, device records, open and close, last error, null driver.
#include "entry.h"
#include "library.h"

using namespace vx3;

extern "C" {

// Sets the started flag itself, so it asks for Needs::nothing. It leaves the adapter list as it
// stands and has no path that fails.
msp_ERROR msp_Startup(void)
{
    return status_entry("msp_Startup", Needs::nothing, [] {
        Library &lib = library();
        // The hardware drivers find no adapters here.
        lib.started = true;
        lib.ever_started = true;
        return 0;
    });
}

msp_ERROR msp_StartupDrv(int driver)
{
    return status_entry(
        "msp_StartupDrv", Needs::nothing,
        [&]() -> int32_t {
            // The driver type is checked before the library is touched, so a refused type changes
            // neither the adapters nor the start-up state.
            if (driver != MSP_DRIVER_NULL)
                return MSP_ERR_UNSUPPORTED_DRIVER_TYPE;
            return enumerate_null_driver(library());
        },
        driver);
}

// May be called before any start-up, as it needs nothing, and it reports 0 whatever cleanup did.
msp_ERROR msp_Cleanup(void)
{
    return status_entry("msp_Cleanup", Needs::nothing, [] {
        cleanup(library());
        return 0;
    });
}

int msp_GetNumberOfDevices(void)
{
    return api_entry("msp_GetNumberOfDevices", -1, Needs::started, [](int &result) {
        // Zero adapters is a valid answer, which is why the other value passed to api_entry is -1
        // and not 0.
        result = int(library().adapters.size());
        return 0;
    });
}

msp_ERROR msp_GetDeviceInfoEx(int dev, msp_DeviceInfoEx *out)
{
    return status_entry(
        "msp_GetDeviceInfoEx", Needs::started,
        [&]() -> int32_t {
            if (out == nullptr)
                return MSP_ERR_INVALID_PARAMETER;
            return fetch_device_record(library(), dev, *out);
        },
        dev, out);
}

// Fetches the full record into a local and copies over the fields the smaller structure has. On an
// error other than MSP_ERR_UNKNOWN_DEVICE_TYPE the caller's structure is left untouched.
msp_ERROR msp_GetDeviceInfo(int dev, msp_DeviceInfo *out)
{
    return status_entry(
        "msp_GetDeviceInfo", Needs::started,
        [&]() -> int32_t {
            if (out == nullptr)
                return MSP_ERR_INVALID_PARAMETER;
            msp_DeviceInfoEx full;
            const int32_t error = fetch_device_record(library(), dev, full);
            // Unknown types still deliver what the simulator said.
            if (error != 0 && error != MSP_ERR_UNKNOWN_DEVICE_TYPE)
                return error;
            *out = msp_DeviceInfo{};
            out->vendor_id = full.vendor_id;
            out->device_id = full.device_id;
            out->subsys_vendor_id = full.subsys_vendor_id;
            out->subsys_id = full.subsys_id;
            out->instance = full.instance;
            out->pid = full.pid;
            out->logic_type = full.logic_type;
            out->bus_type = full.bus_type;
            out->cache_kind = full.cache_kind;
            out->busy = full.busy;
            // May still be MSP_ERR_UNKNOWN_DEVICE_TYPE, with the structure filled in, so a
            // non-zero result does not always mean an empty answer.
            return error;
        },
        dev, out);
}

int msp_GetDeviceNo(int h)
{
    return handle_entry("msp_GetDeviceNo", -1, h, Expect::device,
                        [](Library &, Adapter &adapter, Handle &, int &result) {
                            result = adapter.index;   // no hardware adapters come first
                            return 0;
                        });
}

int msp_OpenEx(int dev, int flags)
{
    return api_entry(
        "msp_OpenEx", 0, Needs::started,
        [&](int &result) { return open_adapter(library(), dev, flags, result); }, dev, flags);
}

// The same as msp_OpenEx with flags of 0. It calls open_adapter directly, so the call runs under
// its own entry name.
int msp_Open(int dev)
{
    return api_entry(
        "msp_Open", 0, Needs::started, [&](int &result) { return open_adapter(library(), dev, 0, result); },
        dev);
}

msp_ERROR msp_Close(int h)
{
    // The raw handle number goes to close_handle, so no Handle or Adapter reference is held here
    // while the object behind it goes away.
    return status_entry(
        "msp_Close", Needs::started, [&] { return close_handle(library(), h); }, h);
}

// Does not pass through status_entry, so no start-up check applies to it.
msp_ERROR msp_GetLastError(void)
{
    return last_error();
}

msp_ERROR null_SetSimulator(const null_SimulatorTable *t)
{
    return status_entry(
        "null_SetSimulator", Needs::nothing,
        [&]() -> int32_t {
            // The whole table is checked before anything is stored: reserved6 must be null and the
            // six callbacks must be set. A refused table leaves an earlier pending one in place.
            if (t == nullptr || t->reserved6 != nullptr || t->open == nullptr || t->close == nullptr
                || t->read == nullptr || t->write == nullptr || t->count == nullptr
                || t->device_info == nullptr)
                return MSP_ERR_INVALID_PARAMETER;
            Library &lib = library();
            lib.pending_simulator = *t;   // takes effect at the next msp_StartupDrv(12)
            lib.have_pending_simulator = true;
            return 0;
        },
        t);
}

const null_DeviceTypeInfo *null_GetDeviceTypeInfo(uint32_t type)
{
    return find_type(type);   // immutable: no lock, callable from inside callbacks
}

// Returns nothing, so a simulator callback can use it to report a failure. Inside a callback the
// code takes the callback route, and elsewhere it becomes the last error directly.
void null_SetError(int code)
{
    if (in_callback())
        report_callback_error(code);
    else
        set_last_error(code);
}

} // extern "C"

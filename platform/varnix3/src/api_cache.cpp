// Entry points: register-cache bookkeeping.
#include "cache.h"
#include "entry.h"

using namespace vx3;

namespace {

// Most cache calls only need an active cache on an adapter handle.
msp_ERROR active_cache_call(const char *name, int h)
{
    // The name has to be that of the public call, because fault injection and the call log know
    // calls by their API names.
    return handle_status_entry(name, h, Expect::adapter,
                               [](Library &, Adapter &, Handle &handle) { return cache::require_active(handle); });
}

} // namespace

extern "C" {

int cash_IsDevIntoCash(int h)
{
    // A result of 0 stands for an inactive cache as well as for a failed call; the last error
    // tells them apart.
    return handle_entry("cash_IsDevIntoCash", 0, h, Expect::adapter,
                        [](Library &, Adapter &, Handle &handle, int &result) {
                            result = handle.cache_active ? 1 : 0;
                            return 0;
                        });
}

msp_ERROR cash_ActivateDeviceCash(int h)
{
    // The active state is a field of the handle, not of the adapter, so activating the cache
    // through one handle does not set it for another.
    return handle_status_entry("cash_ActivateDeviceCash", h, Expect::adapter,
                               [](Library &, Adapter &, Handle &handle) { return cache::activate(handle); });
}

msp_ERROR cash_ReleaseDeviceCash(int h)
{
    return handle_status_entry("cash_ReleaseDeviceCash", h, Expect::adapter,
                               [](Library &, Adapter &, Handle &handle) { return cache::release(handle); });
}

// Checking for an active cache is all this call does here; no register or RAM word is written from
// it.
msp_ERROR cash_WriteLatch(int h) { return active_cache_call("cash_WriteLatch", h); }

msp_ERROR cash_RefreshRegPreparation(int h, int reg)
{
    return handle_status_entry(
        "cash_RefreshRegPreparation", h, Expect::adapter,
        [&](Library &, Adapter &, Handle &handle) { return cache::refresh_register(handle, reg); }, reg);
}

msp_ERROR cash_RefreshRamPreparation(int h, unsigned short a, unsigned short n)
{
    return handle_status_entry(
        "cash_RefreshRamPreparation", h, Expect::adapter,
        [&](Library &, Adapter &, Handle &handle) { return cache::refresh_ram(handle, a, n); }, a, n);
}

msp_ERROR cash_RefreshRamPreparationOnly(int h, unsigned short a, unsigned short n)
{
    // Runs the same refresh_ram as cash_RefreshRamPreparation, so the two differ only in the name
    // they report. A change to refresh_ram affects both.
    return handle_status_entry(
        "cash_RefreshRamPreparationOnly", h, Expect::adapter,
        [&](Library &, Adapter &, Handle &handle) { return cache::refresh_ram(handle, a, n); }, a, n);
}

msp_ERROR cash_RefreshLatch(int h) { return active_cache_call("cash_RefreshLatch", h); }

msp_ERROR cash_RetrievePreparationLatch(int stack)
{
    // Takes a stack handle, unlike the other cache calls, and hands on the library along with it.
    return handle_status_entry("cash_RetrievePreparationLatch", stack, Expect::stack,
                               [](Library &lib, Adapter &, Handle &handle) { return cache::stack_latch(lib, handle); });
}

msp_ERROR cash_AutoUpdateOn(int h)
{
    // On and off share one function and differ only in its last argument. It gets the adapter too,
    // which activation and release do without.
    return handle_status_entry(
        "cash_AutoUpdateOn", h, Expect::adapter,
        [](Library &, Adapter &adapter, Handle &handle) { return cache::auto_update(adapter, handle, true); });
}

msp_ERROR cash_AutoUpdateOff(int h)
{
    return handle_status_entry(
        "cash_AutoUpdateOff", h, Expect::adapter,
        [](Library &, Adapter &adapter, Handle &handle) { return cache::auto_update(adapter, handle, false); });
}

msp_ERROR cash_CashInterruption(int h) { return active_cache_call("cash_CashInterruption", h); }

msp_ERROR cash_Tune(int setting)
{
    // Works before start-up, since it needs nothing. The setting is passed along as a call
    // argument but changes no state here.
    return status_entry("cash_Tune", Needs::nothing, [] { return 0; }, setting);
}

} // extern "C"

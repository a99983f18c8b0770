/*
 * Gates the cache calls on the handle's cache_active flag: activate sets it, and release, both
 * refreshes and auto_update return an error until it is set. No data moves here, so a refresh only
 * checks its arguments. Stack handles have no check of their own and use the adapter's regular
 * holder.
 */
#include "cache.h"

namespace vx3::cache {

namespace {
constexpr uint32_t kAutomaticUpdateKind = 10;
constexpr int kCacheableRegisters = 64;
}

int32_t require_active(const Handle &handle)
{
    return handle.cache_active ? 0 : MSP_ERR_DEVICE_NOT_INTO_CASH;
}

int32_t activate(Handle &handle)
{
    handle.cache_active = true;
    return 0;
}

int32_t release(Handle &handle)
{
    if (const int32_t error = require_active(handle))
        return error;
    handle.cache_active = false;
    // A later activate therefore begins with automatic update off.
    handle.cache_auto = false;
    return 0;
}

int32_t refresh_register(const Handle &handle, int reg)
{
    if (const int32_t error = require_active(handle))
        return error;
    return reg >= 0 && reg < kCacheableRegisters ? 0 : MSP_ERR_INVALID_PARAMETER;
}

int32_t refresh_ram(const Handle &handle, uint32_t address, uint32_t n)
{
    if (const int32_t error = require_active(handle))
        return error;
    // The 64-bit sum keeps address 0xFFFFFFFF with n 1 from wrapping to 0 and passing.
    return uint64_t(address) + n <= handle.window.words ? 0 : MSP_ERR_ADDRESS_OUT_OF_RAM;
}

int32_t auto_update(const Adapter &adapter, Handle &handle, bool on)
{
    if (const int32_t error = require_active(handle))
        return error;
    if (on && (adapter.type == nullptr || adapter.type->cache_kind != kAutomaticUpdateKind))
        return MSP_ERR_DEVICE_NOT_SUPPORTED_CASH;
    handle.cache_auto = on;
    return 0;
}

int32_t stack_latch(Library &lib, const Handle &stack)
{
    const Adapter &adapter = lib.adapters.at(size_t(stack.device));
    const Handle *owner = lib.handles.live(adapter.regular_holder);
    return owner != nullptr ? require_active(*owner) : MSP_ERR_DEVICE_NOT_INTO_CASH;
}

} // namespace vx3::cache

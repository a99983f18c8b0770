#pragma once
// Register-cache bookkeeping. Reads and writes always reach the simulator at once,
// so the cache only remembers, per adapter handle, whether it is active and
// whether automatic update is on; the calls check that state and their arguments.

#include "library.h"

namespace vx3::cache {

int32_t require_active(const Handle &handle);
int32_t activate(Handle &handle);
int32_t release(Handle &handle);
int32_t refresh_register(const Handle &handle, int reg);
int32_t refresh_ram(const Handle &handle, uint32_t address, uint32_t n);
int32_t auto_update(const Adapter &adapter, Handle &handle, bool on);
// Stacks belong to an adapter handle; their latch needs that handle's cache.
int32_t stack_latch(Library &lib, const Handle &stack);

} // namespace vx3::cache

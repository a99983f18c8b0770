#pragma once
// The library's one way to its adapters: every engine and entry point reads and writes
// an adapter's registers and memories here, and the port passes the call to the backend
// the adapters stand on (backend.h). Callers hold the library lock.

#include "backend.h"
#include "library.h"

namespace vx3::port {

inline int32_t count(Library &lib, int &out) { return lib.backend->count(lib, out); }
inline int32_t device_info(Library &lib, int index, const msp_DeviceInfoEx *&record)
{
    return lib.backend->device_info(lib, index, record);
}
inline int32_t open(Library &lib, int index) { return lib.backend->open(lib, index); }
inline int32_t close(Library &lib, int index) { return lib.backend->close(lib, index); }
inline int32_t read(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t &value)
{
    return lib.backend->read(lib, adapter, space, address, value);
}
inline int32_t write(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t value)
{
    return lib.backend->write(lib, adapter, space, address, value);
}

// The value stored in register `number`; 0xFFFF when the backend refuses the read.
uint16_t stored_register(Library &lib, Adapter &adapter, uint8_t number);

// Size of a memory space of this adapter, in words (64 for registers), by its type.
uint32_t space_words(const Adapter &adapter, int space);

} // namespace vx3::port

#pragma once
// What the adapters stand on. Every adapter now comes from the null driver, whose
// registers and memories the program's simulator keeps (simulator_backend.cpp); a backend
// over the kernel driver would answer the same calls for real cards. The library reaches
// its backend only through port.h. Callers hold the library lock.

#include "varnix3.h"

#include <cstdint>

namespace vx3 {

struct Library;
struct Adapter;

class Backend {
public:
    virtual ~Backend() = default;

    // How many adapters the backend offers now.
    virtual int32_t count(Library &lib, int &out) = 0;
    // The device record of adapter `index`.
    virtual int32_t device_info(Library &lib, int index, const msp_DeviceInfoEx *&record) = 0;
    virtual int32_t open(Library &lib, int index) = 0;
    virtual int32_t close(Library &lib, int index) = 0;
    // One word of a memory space (NULL_SPACE_REGS, _RAM, _EXT) of an open adapter.
    virtual int32_t read(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t &value) = 0;
    virtual int32_t write(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t value) = 0;
};

// The null driver's backend: the simulator the program installed with null_SetSimulator.
Backend &simulator_backend();

} // namespace vx3

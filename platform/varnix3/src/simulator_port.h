#pragma once
// The only place that calls the simulator's callbacks. Each wrapper clears the
// callback-error slot, calls, and turns a refusal into the error code of the call.
// Callers hold the library lock; the wrappers refuse (with 90) to pass an index,
// register or address the simulator would not expect, because it checks nothing.

#include "library.h"

namespace vx3::sim {

int32_t count(Library &lib, int &out);
int32_t device_info(Library &lib, int index, const msp_DeviceInfoEx *&record);
int32_t open(Library &lib, int index);
int32_t close(Library &lib, int index);
int32_t read(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t &value);
int32_t write(Library &lib, Adapter &adapter, int space, uint32_t address, uint16_t value);
// The value the simulator stores in register `number`; 0xFFFF when it refuses the read.
uint16_t stored_register(Library &lib, Adapter &adapter, uint8_t number);

// Size of a simulator memory space of this adapter, in words (64 for registers).
uint32_t space_words(const Adapter &adapter, int space);

} // namespace vx3::sim

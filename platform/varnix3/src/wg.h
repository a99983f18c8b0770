#pragma once
// The word generator (WG mode): interprets the program in generator RAM word by
// word, puts its words on the bus, opens monitored blocks that capture the words
// of other sources, and writes each block's capture list into adapter RAM.

#include "library.h"

namespace vx3::wg {

// Mode selection into WG mode: program pointer 0, capture cursor 256.
int32_t configure(Library &lib, Adapter &adapter);
// Command 0x0002: starts the program at address 0 (restarts it when running).
int32_t start(Library &lib, Adapter &adapter);
// Reset: stops at once; a block in progress is abandoned and its slot left alone.
void halt(Adapter &adapter);

// Register views: register 1 bit 0 and bit 3, register 3.
bool running(const Adapter &adapter);
bool block_open(const Adapter &adapter);
uint16_t program_address(const Adapter &adapter);

bool next_event(const Adapter &adapter, uint64_t &when_ns);
void run_event(Library &lib, Adapter &adapter);

// A word of another source starts on the bus.
void hear(Library &lib, Adapter &adapter, const BusWord &word);

} // namespace vx3::wg

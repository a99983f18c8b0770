#pragma once
// The bus-controller engine: runs the loaded frame pass after pass on the bus,
// writes the frame's stack, and keeps the registers the polling thread watches.

#include "library.h"

namespace vx3::bc {

int32_t load(Library &lib, Adapter &adapter, Frame &frame, int mode);
int32_t start(Adapter &adapter, uint64_t now_us);   // command 0x0002
void stop_at_pass_end(Adapter &adapter);             // command 0x0020
void stop_after_message(Adapter &adapter);           // command 0x0040
// Stops at once; a message on the bus is abandoned and never written.
void halt(Adapter &adapter);
void freeze(Adapter &adapter, bool on, uint64_t now_us);
// A terminal's session ended, or it lost its stack or a buffer, while a BC message it
// takes part in is on the bus: every such message is worked out again as the bus now
// stands, so nothing of the terminal's old objects is used when the message ends.
void terminal_gone(Library &lib, int device);

// The time of the engine's next event, when it has one to run.
bool next_event(const Adapter &adapter, uint64_t &when_ns);
void run_event(Library &lib, Adapter &adapter);

// Register views.
bool enabled(const Adapter &adapter);
bool pass_in_progress(const Adapter &adapter);
uint16_t frame_time_remaining(const Adapter &adapter, uint64_t now_us);   // register 11
uint16_t next_entry_address(const Adapter &adapter);                      // register 3
// Register 0x26: passes completed since the last start, modulo 65536. A pass cut short
// (stop after the message, reset) does not count; stops and resets keep the count.
uint16_t passes_completed(const Adapter &adapter);
// In BC mode, and after the reset that ended a run (the program reads the count after
// stopping) until the next mode selection, which forgets the count.
bool pass_count_readable(const Adapter &adapter);
void forget_passes(Adapter &adapter);

} // namespace vx3::bc

#pragma once
// Per-adapter behaviour: registers (stored in the simulator, or computed here),
// the command decoder, modes, flags and virtual registers, and RAM windows.

#include "library.h"

namespace vx3::chip {

// Session boundaries: the first open of an adapter, and the regular holder leaving.
void start_session(Library &lib, Adapter &adapter);
void end_session(Library &lib, Adapter &adapter);

// Time base of register 5: its unit, and its value at time `t_us`.
uint32_t time_unit_us(Library &lib, Adapter &adapter);
uint16_t time_tag_at(Library &lib, Adapter &adapter, uint64_t t_us);

// Sets register-6 bits in the pending set of every open handle of the adapter.
void latch_status(Adapter &adapter, Library &lib, uint16_t bits);

int32_t read_register(Library &lib, Adapter &adapter, Handle &handle, uint8_t reg, uint16_t &value);
int32_t write_register(Library &lib, Adapter &adapter, uint8_t reg, uint16_t value);
int32_t select_mode(Library &lib, Adapter &adapter, int mode);
// msp_WG_QuickConfig's mode selection: the type must offer the word generator.
int32_t select_generator_mode(Library &lib, Adapter &adapter);

int32_t set_flag(Library &lib, Adapter &adapter, uint32_t code, bool on);
int32_t get_flag(Library &lib, Adapter &adapter, Handle &handle, uint32_t code, bool &on);
int32_t set_vreg(Library &lib, Adapter &adapter, uint32_t code, uint16_t value);
int32_t get_vreg(Library &lib, Adapter &adapter, Handle &handle, uint32_t code, uint16_t &value);

// RAM through a window; nothing is touched when [address, address + n) leaves it.
int32_t read_ram(Library &lib, Adapter &adapter, const Window &window, uint32_t address, uint16_t *words,
                 uint32_t n);
int32_t write_ram(Library &lib, Adapter &adapter, const Window &window, uint32_t address,
                  const uint16_t *words, uint32_t n);
int32_t fill_ram(Library &lib, Adapter &adapter, const Window &window, uint32_t address, uint16_t value,
                 uint32_t n);
Window generator_window(const Adapter &adapter);

} // namespace vx3::chip

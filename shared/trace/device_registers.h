#pragma once
// The adapter's virtual registers a trace reads: bits 16 to 23 of a code name the
// register, the low 16 bits the field mask; the value read is the field, not shifted.

#include <cstdint>

namespace trace::registers {

constexpr uint32_t kTimeTagResolution = 0x20380;
constexpr uint32_t kMtCommandStackSize = 0x71800;
constexpr uint32_t kRtCommandStackSize = 0x76000;
constexpr uint32_t kConfig2 = 0x2FFFF;
constexpr uint32_t kMtDataStackSize = 0x70700;
// Where a monitor writes its next data word (the adapter's register 10).
constexpr uint8_t kMtDataStackWriter = 10;

constexpr uint16_t kSeparateBroadcast = 0x0001;   // CONFIG2
// A terminal's timer at a synchronize: loaded with the data word of mode code 17, or
// zeroed by mode code 1.
constexpr uint16_t kSyncSetsTimeTag = 0x0020;    // CONFIG2
constexpr uint16_t kSyncZeroesTimeTag = 0x0040;  // CONFIG2

// Roll-over bits of the stack status register.
constexpr uint16_t kMtRollOver = 0x0800;
constexpr uint16_t kRtRollOver = 0x1000;
constexpr uint16_t kBcRollOver = 0x0008;

// Microseconds per tick of the time-tag timer; 0 for a value outside the table.
constexpr uint32_t timerUnitOf(uint16_t field)
{
    switch (field) {
    case 0x000: return 64;
    case 0x080: return 32;
    case 0x100: return 16;
    case 0x180: return 8;
    case 0x200: return 4;
    case 0x280: return 2;
    default: return 0;
    }
}

// Entries of a monitor's command stack; 0 for a value outside the table.
constexpr uint32_t mtStackSizeOf(uint16_t field)
{
    switch (field) {
    case 0x0000: return 64;
    case 0x0800: return 256;
    case 0x1000: return 1024;
    case 0x1800: return 4096;
    default: return 0;
    }
}

// Words of a monitor's data stack (a ring of words): 64K for field 0, half as many for each step.
constexpr uint32_t mtDataStackWordsOf(uint16_t field)
{
    return 65536u >> ((field >> 8) & 7);
}

// Entries of a remote terminal's command stack; 0 for a value outside the table.
constexpr uint32_t rtStackSizeOf(uint16_t field)
{
    switch (field) {
    case 0x0000: return 64;
    case 0x2000: return 128;
    case 0x4000: return 256;
    case 0x6000: return 512;
    default: return 0;
    }
}

} // namespace trace::registers

#include "word_faults.h"

namespace vx3 {

namespace {

constexpr uint64_t kWordNs = 20'000;
constexpr uint16_t kSyncFaults[] = {0x4303, 0x4302, 0x4305, 0x4300};

// Parity faults: inverted (0x4626), zero crossing moved right (0x4027 with the step
// count in bits 6-11) or moved left (0x0026 with a non-zero step field). Sign and
// "no zero crossing" faults hold a half-bit position (6-39) in their low bits instead;
// those that hit the parity bit itself (positions 38 and 39) may carry the same word
// as a parity fault, which is right: either way the parity bit is unreadable.
bool parity_fault(uint16_t w)
{
    return w == 0x4626 || (w & 0x403F) == 0x4027 || ((w & 0x403F) == 0x0026 && (w & 0x0FC0) != 0);
}

// Skipped bits: the half-bit position in the low bits, 0x8600 above it.
bool skip_fault(uint16_t w) { return (w & 0xFFC0) == 0x8600; }

} // namespace

WordFault fault_of_error_word(uint16_t w)
{
    if (w == 0)
        return WordFault::none;
    for (uint16_t sync : kSyncFaults)
        if (w == sync)
            return WordFault::sync;
    if (w >= 0xC001 && w <= 0xC003)
        return WordFault::bit_count_low;
    if (w >= 0xC004 && w <= 0xC006)
        return WordFault::bit_count_high;
    if (skip_fault(w))
        return WordFault::manchester;
    if (parity_fault(w))
        return WordFault::parity;
    // Sign faults (a bit's zero crossing moved or inverted), skipped bits (x | 0x8600)
    // and every other non-zero error word break the Manchester code of some bit.
    return WordFault::manchester;
}

uint64_t word_length_ns(uint16_t error_word)
{
    switch (error_word) {
    case 0xC003: return 19'000;
    case 0xC002: return 18'000;
    case 0xC001: return 17'000;
    case 0xC004: return 21'000;
    case 0xC005: return 22'000;
    case 0xC006: return 23'000;
    default: return kWordNs;
    }
}

} // namespace vx3

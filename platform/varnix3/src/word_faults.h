#pragma once
// What a fault of the word generator does to a word on the bus. The generator
// gets each fault as the error word of its image; here it becomes one of the
// fault kinds that a receiver can tell apart, and the word's length on the bus.
// The table of kinds and their effects is in ../WORD_FAULTS.md.

#include <cstdint>

namespace vx3 {

enum class WordFault : uint8_t {
    none,
    sync,          // the sync pattern is neither command nor data sync
    manchester,    // a bit without its mid-bit transition (sign faults, skipped bits, rectified tail)
    parity,        // the parity bit is wrong or unreadable
    bit_count_low, // shortened word: fewer than 20 bit times
    bit_count_high // lengthened word: more than 20 bit times
};

// The kind of fault an error word of the generator's image injects (0 = none).
WordFault fault_of_error_word(uint16_t error_word);

// How long a word with this error word lasts on the bus, in ns (20 us unless shortened or lengthened).
uint64_t word_length_ns(uint16_t error_word);

// A receiver that follows MIL-STD-1553B takes a word only when its sync, Manchester
// coding, bit count and parity are all right.
inline bool receivable(WordFault fault) { return fault == WordFault::none; }

} // namespace vx3

#pragma once
// What the terminal hands the adapter library, computed from the configuration alone:
// the flag and register-value lists of the programming run, and the command-word ranges
// of the legality calls.

#include "modules/rt/config/conf_data.h"

#include <cstdint>
#include <utility>
#include <vector>

struct ComConf;

namespace rt {

// A list entry switches a setting on with its plain code and off with bit 31 set.
constexpr uint32_t kFlagOff = 0x80000000u;
inline uint32_t flag_entry(uint32_t code, bool on) { return on ? code : (code | kFlagOff); }

// The adapter type that has no clock register and no flag 0x200080.
constexpr int kTypeWithoutClockRegister = 0x8347;

// The general flags: fixed codes, communication switches and terminal options.
std::vector<uint32_t> general_flags(const ComConf& com, const RTConfData& options, bool has_clock_register);
// The status-word layout and bits, as the programming run sends them.
std::vector<uint32_t> status_flags(const AllConfData& data);
// {code, value} pairs: time quantum, response time-out, command-stack size.
std::vector<std::pair<uint32_t, uint16_t>> register_values(const ComConf& com, const RTConfData& options);

// The flag code a status slot writes for `extended` layout, 0 when it writes none.
uint32_t status_slot_code(uint32_t extended_code, uint32_t basic_code, bool extended);

// A range of command words (address 15-11, transmit 10, subaddress 9-5, count 4-0).
struct CommandRange {
    uint16_t first;
    uint16_t last;
    bool operator==(const CommandRange& other) const { return first == other.first && last == other.last; }
};
// Every word count of the buffer pa (all addresses it serves).
CommandRange pa_state_range(int pa, bool separate_bc_buffers);
// The subaddress of pa with its word-count field open (the word-count calls).
CommandRange word_count_range(int pa, bool separate_bc_buffers);

// The complement of the legal counts: bit k set = word-count field k illegal, where the
// field 0 stands for 32 words and `legal[i]` for i + 1 words.
uint32_t illegal_word_count_mask(const bool (&legal)[32]);

// A word count bounded to 1..32 for the library.
int bounded_word_count(int count);

} // namespace rt

#pragma once
// Fields of a 1553 command word.
#include <cstdint>

namespace vx3 {

struct CommandWord {
    uint8_t rt, tr, sa, field;

    explicit CommandWord(uint16_t cw)
        : rt(uint8_t(cw >> 11)), tr(uint8_t((cw >> 10) & 1)), sa(uint8_t((cw >> 5) & 31)), field(uint8_t(cw & 31))
    {
    }
    bool mode_command() const { return sa == 0 || sa == 31; }
    bool broadcast_address() const { return rt == 31; }
    // Data words a data message carries; field 0 means 32.
    uint8_t word_count() const { return field == 0 ? 32 : field; }
    // Mode codes 16-31 carry one data word.
    bool mode_with_data() const { return field >= 16; }
};

constexpr uint16_t kBroadcastAddress = 31;

} // namespace vx3

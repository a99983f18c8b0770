#pragma once
// The mode flags of a device and their two text forms: the Russian one that configuration
// keys and the device tree show, and the ASCII one of logs and configuration envelopes.

#include <cstdint>
#include <string>

namespace mko::core {

// One bit per mode; a device offers the OR of its modes.
enum ModeFlag : uint16_t {
    mfBC = 0x01,
    mfRT = 0x02,
    mfMT = 0x04,
    mfTester = 0x20,
    mfMultipleRT = 0x40,
};

} // namespace mko::core

// "КШ", "ОУ", "MT", "ТСТ", "31ОУ" for the mode flags 0x1, 0x2, 0x4, 0x20, 0x40 that are set,
// joined by "|"; other bits add nothing. Windows-1251.
std::string mode_flags_to_text(uint16_t mode_flags);

// "BC|RT|MT|TST|MRT" for the bits 0x1, 0x2, 0x4, 0x20, 0x40 that are set; other bits are ignored.
std::string mode_flags_to_ascii(unsigned mode_flags);

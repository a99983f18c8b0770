#pragma once
// Register and record bits that more than one part of the library reads, named once.

#include <cstdint>

namespace vx3 {

// Register 6 (interrupt status), bit 15: an event the program acknowledges with command 0x0004.
constexpr uint16_t kStatusAckable = 0x8000;
// Register 2 (configuration 2), bit 0: a terminal keeps broadcast messages apart from its own.
constexpr uint16_t kConfig2SeparateBroadcast = 0x0001;
// The control word of a BC message, bit 8: retry the message when it fails.
constexpr uint16_t kControlRetry = 0x0100;

} // namespace vx3

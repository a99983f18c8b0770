#pragma once
// What the word generator's image can hold: a frame whose gaps, time-outs or control
// times do not fit is refused before anything reaches the adapter, with the message,
// block and word named. The editors offer no more than these.

#include "modules/tester/model/program_nodes.h"

#include <cstdint>

namespace tst {

// The longest gap before a word without a fault (its code fits 10 bits); a word with an
// error word gets one microsecond less.
constexpr uint32_t kMaxPlainGap = 240;
// The longest observation time of a monitored block: time_out * 4 + 4 fits 16 bits.
constexpr uint32_t kMaxTimeOut = (0xFFFF - 4) / 4;
// The longest pause or loop time: the generator reads time * 4 back from 16 bits.
constexpr uint32_t kMaxControlTime = 0xFFFF / 4;

// Throws std::runtime_error with the user's text for the first value that does not fit.
void checkImageLimits(const Tester::SFrame& frame);

} // namespace tst

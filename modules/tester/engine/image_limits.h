#pragma once
// What the word generator's image can hold: a frame whose gaps, time-outs or control
// times do not fit is refused before anything reaches the adapter.

#include "modules/tester/model/program_nodes.h"

namespace tst {

// Throws std::runtime_error with the user's text for the first value that does not fit.
void checkImageLimits(const Tester::SFrame& frame);

} // namespace tst

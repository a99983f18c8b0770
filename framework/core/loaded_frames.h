#pragma once
// The gaps of the controller frames the program loaded. The adapter library keeps each
// message's gap (the least time from its start to the next message's) but cannot give it back,
// and a reader of a running frame needs it to tell how far apart the passes may begin.

#include <cstdint>
#include <vector>

namespace mko::core {

// `frame` was loaded with these gaps, one per message in order (replacing what a frame of
// the same handle had).
void note_loaded_frame(int frame, std::vector<uint16_t> gapsUs);
// A frame made anew under `frame` (a handle the library may give again once restarted): what
// was noted for it no longer holds.
void forget_loaded_frame(int frame);
// The gaps `frame` was loaded with; empty when the program did not load it.
std::vector<uint16_t> loaded_frame_gaps(int frame);

} // namespace mko::core

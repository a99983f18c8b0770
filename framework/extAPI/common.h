#pragma once
// Small services the script objects share.

namespace mko::extAPI {

// Blocks the calling thread for `ms` milliseconds (ms > 0, checked): the pauses between
// the event-loop passes of waiting script calls.
void sleep(int ms);

} // namespace mko::extAPI

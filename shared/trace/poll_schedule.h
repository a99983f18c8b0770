#pragma once
// How long a watcher waits between two polls of the adapter. A poll that finds nothing costs
// a thread wake-up all the same, and a few of them a millisecond are most of what a program
// with a light bus does; a poll too late lets the adapter's command stack run over. The
// interval is a third of the time the stack takes to fill at the bus's fastest, so the stack
// stays safe at any traffic with two thirds of that time to spare for a late poll; never
// shorter than the watcher's period, never longer than kLongestPollIntervalUs. A large stack
// is read in larger batches and fewer wake-ups; a small one every period, as the traffic may
// turn dense at any moment (a wait that follows the traffic seen lost messages when a run
// began).

#include <cstdint>

namespace trace {

// A command word alone, the shortest message: none is stored sooner after it began.
constexpr uint64_t kCommandWordUs = 20;
// The shortest message on the bus with the gap after it (a broadcast mode command without
// data word): no adapter's stack takes a message faster.
constexpr uint64_t kShortestMessageUs = kCommandWordUs + 4;

constexpr int64_t kLongestPollIntervalUs = 10000;

// The interval from the start of one poll to the start of the next. `fillUs`: how long the
// adapter's stack takes to fill at the bus's fastest; `periodUs`: the shortest interval.
int64_t pollIntervalUs(uint64_t fillUs, int64_t periodUs);

} // namespace trace

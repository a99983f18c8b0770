#pragma once
// How long a watcher waits between two polls of the adapter. A poll that finds nothing costs
// a thread wake-up all the same, and a few of them a millisecond are most of what a program
// with a light bus does; a poll too late lets the adapter's command stack run over. The
// interval is the longest that keeps the stack safe:
//  - at any traffic, a third of the time the stack takes to fill at the bus's fastest;
//  - while the traffic seen lately would fill no more than a quarter of the stack in it, up
//    to kQuietUs (a stack that fills faster than that at the bus's fastest may then run over
//    once when dense traffic begins; the first poll after that is marked and quick again);
// never shorter than the watcher's period, never longer than kLongestUs.

#include <cstdint>

namespace trace {

// The shortest message on the bus with the gap after it (a broadcast mode command without
// data word): no adapter's stack takes a message faster.
constexpr uint64_t kShortestMessageUs = 24;

class PollSchedule {
public:
    static constexpr int64_t kLongestUs = 10000;
    static constexpr int64_t kQuietUs = 10000;

    // `fillUs`: how long the adapter's stack of `stackSize` entries takes to fill at the
    // bus's fastest; `periodUs`: the shortest interval between polls.
    PollSchedule(uint32_t stackSize, uint64_t fillUs, int64_t periodUs);

    // The interval from the start of this poll to the start of the next, after this poll read
    // `messages` new messages `sinceUs` after the previous one started.
    int64_t next(uint64_t messages, int64_t sinceUs);

private:
    double quarter_;      // a quarter of the stack, in messages
    int64_t safe_;        // the interval safe at any traffic
    int64_t period_;
    double peak_ = 0;     // messages per microsecond: the highest rate lately, fading by e a second
};

} // namespace trace

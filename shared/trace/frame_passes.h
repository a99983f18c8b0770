#pragma once
// Where the messages a bus controller's trace keeps stand among the passes of its frame.
// Every pass writes the frame's entries 0 to n-1 in order, a pass every frame period (or
// right after the one before when a pass lasts longer); the trace's times count from the
// controller's start, when the adapter's timer starts at 0 with the first pass. From the
// entry and the time of each message kept, the tracker tells which of the frame's messages
// the trace lacks before it: the entries skipped, and whole passes by the time since the last
// message kept (pass k begins k periods after the start, or, when passes last longer than
// the period, as long after the one before as a pass lasts).

#include <cstdint>
#include <vector>

namespace trace {

class FramePasses {
public:
    // `entries`: messages of the frame; `periodUs`: the frame period (0: passes follow each
    // other at once); `unitUs`: one tick of the timer, the times' resolution.
    FramePasses(uint32_t entries, uint64_t periodUs, uint64_t unitUs);

    struct Gap {
        uint64_t messages = 0; // messages of the frame sent before this one and not kept
        uint64_t passes = 0;   // passes that lost one or more of them
    };
    // The next message kept: its entry and its time (microseconds after the start).
    Gap next(uint32_t entry, uint64_t timeUs);

private:
    // The time from a message of entry `from` at `fromTime` to the next message of entry `to`
    // (`toTime` is when one came, whole passes later or not).
    int64_t expectedGap(uint32_t from, uint32_t to, int64_t fromTime, int64_t toTime, int64_t period) const;
    int64_t passPeriod() const;
    // The pass a message at `t` belongs to, while passes keep to the period.
    int64_t passAt(int64_t t) const;

    uint32_t entries_;
    int64_t period_;
    int64_t unit_;
    bool started_ = false;
    uint32_t lastEntry_ = 0;
    int64_t lastTime_ = 0;
    int64_t lastIndex_ = -1; // of the last message kept among all the controller sent
    // Each entry's time after its pass's entry 0, learnt from passes whose entry 0 was kept.
    std::vector<int64_t> offsets_;
    std::vector<uint8_t> offsetKnown_;
    int64_t passStart_ = -1;      // time of the last entry 0 kept
    int64_t passStartIndex_ = -1; // and its pass
    bool wholePass_ = false;      // no entry skipped since that entry 0
    int64_t longestStep_ = 0;     // between two messages kept since that entry 0
    int64_t measuredPeriod_ = 0;  // the shortest time from entry 0 to entry 0 with none skipped
    bool overrun_;                // passes last longer than the period (or it is 0)
};

} // namespace trace

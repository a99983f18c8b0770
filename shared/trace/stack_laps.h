#pragma once
// Whether the writer of a terminal's or a monitor's command stack went round the whole stack
// between two readings of where it stands, told by the adapter's latch of its passes of the
// stack's end (register 6), not by what the entries hold: a terminal whose timer every
// synchronize starts again may write the very same words into an entry a lap later.
//
// The latch is read just before each reading of the writer's position, through this stack's
// own share of the handle's latches. A reading of the latch tells whether the writer passed
// the stack's end since the reading before; two readings of its position, whether the straight
// way from the one to the other passes it. Where that way does not pass the end, a pass seen
// wholly between the two readings means the writer went round once more: a lap. Where no
// reading that covers the time between them saw a pass, there was none. A held thread may leave
// a reading of the latch far from the position it stands beside: then the part that lies
// outside the span asked about counts only where the writer could not have passed the end in
// it (it stood too far from the end for the time it had). Where the straight way itself passes
// the end, the latch cannot tell one pass from more: unless the time was too short for a lap,
// the answer is "untold".

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class DeviceCash;

namespace mko::core {
class StatusLatchReader;
}

namespace trace {

class StackLaps {
public:
    // `wentRoundBit`: the latch bit of the stack's passes; `bitOnlyFromTheStack`: whether
    // nothing else sets it (a monitor's data ring sets it too: then only its absence tells).
    // `nowUs`: the watcher's clock.
    StackLaps(int handle, uint16_t wentRoundBit, bool bitOnlyFromTheStack, uint32_t stackSize, DeviceCash* cash,
              std::function<int64_t()> nowUs);
    ~StackLaps();
    StackLaps(const StackLaps&) = delete;
    StackLaps& operator=(const StackLaps&) = delete;

    // Reads the latch (just before the writer's position is read).
    void readLatch();
    // Notes a reading of the writer's position made between `beforeUs` and `afterUs`; returns
    // its number, by which the questions below name it.
    uint64_t notePosition(uint32_t position, int64_t beforeUs, int64_t afterUs);
    // The last reading of the latch, as a point the questions below can end at.
    uint64_t lastLatchReading() const;

    enum class Verdict { None, Lap, Untold };
    // Whether the writer went round the stack between position readings `from` and `to`.
    Verdict between(uint64_t from, uint64_t to) const;
    // Whether it may have gone round between position reading `from` and latch reading `until`
    // (that reading covers the time from the latch reading before): false only where it surely
    // did not.
    bool mayHaveGoneRound(uint64_t from, uint64_t until) const;
    // The longest the time from position reading `from` to position reading `to` may have
    // been (-1: a reading no longer kept).
    int64_t longestBetween(uint64_t from, uint64_t to) const;
    // Readings older than position reading `id` are asked about no more.
    void forgetBefore(uint64_t id);

private:
    struct Event {
        uint64_t id = 0;
        bool latch = false;     // a latch reading, else a position reading
        bool passed = false;    // a latch reading that saw a pass
        uint32_t position = 0;  // where the writer stood
        int64_t beforeUs = 0;
        int64_t afterUs = 0;
    };

    const Event* find(uint64_t id) const;
    // The newest latch reading (or, `latch` false, position reading) taken before `before`.
    const Event* lastBefore(const Event& before, bool latch) const;
    // The latch reading before `latch` (nullptr: none kept; it began before anything kept).
    const Event* latchBefore(const Event& latch) const;
    // The first position reading after `e`, and the last before it.
    const Event* positionAfter(const Event& e) const;
    const Event* positionBefore(const Event& e) const;
    // Whether the writer could have passed the stack's end in a span of `spanUs` that ends as
    // it stands at `position` (had to write every entry before it since), or that begins as it
    // stands there (had to write every entry from there to the end).
    bool passFitsBefore(uint32_t position, int64_t spanUs) const;
    bool passFitsAfter(uint32_t position, int64_t spanUs) const;
    // The writer could not have written a whole lap of the stack in the time.
    bool tooShortForALap(int64_t spanUs) const;
    // The straight way from one position to the other passes the stack's end.
    static bool wayPassesTheEnd(uint32_t from, uint32_t to) { return to < from; }
    uint32_t straight(uint32_t from, uint32_t to) const { return (to + size_ - from) % size_; }
    // A pass surely lies between position readings `from` and `to` where the straight way does
    // not pass the end.
    bool lapSeen(const Event& from, const Event& to) const;
    // No pass lies between two position readings that follow each other.
    bool noPassBetween(const Event& from, const Event& to) const;

    std::unique_ptr<mko::core::StatusLatchReader> latches_;
    uint16_t bit_;
    bool bit_only_from_the_stack_;
    uint32_t size_;
    DeviceCash* cash_;
    std::function<int64_t()> now_us_;
    std::deque<Event> events_;
    uint64_t next_id_ = 1;
};

} // namespace trace

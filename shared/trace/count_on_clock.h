#pragma once
// Where the count of a terminal's or a monitor's timer (trace::TimerRounds) stands on the
// watcher's clock. A reading of the timer made between two readings of the clock puts the
// moment the count reached the value read between them, or up to a tick before the first (the
// timer shows whole ticks). A thread held anywhere between the two clock readings (before the
// timer's reading or after it) only widens that reading's bounds; it does not tell which side of
// the reading the hold came. Every reading narrows what the readings before allowed, so that a
// poll held in its readings dates its messages where the closest readings place the count, not a
// hold away.
//
// The count runs with the timer: a reading that does not meet the ones before shows the count
// set anew (rounds guessed wrong, a timer started again by a synchronize), and the place starts
// again from it; so does the caller where the count was set by the wall clock.

#include <QtGlobal>

#include <cstdint>

namespace trace {

class CountOnClock {
public:
    explicit CountOnClock(int64_t unitUs);

    // The readings so far no longer hold: the next one places the count alone.
    void restart() { placed_ = false; }
    // The count stood at `countUs` when the timer was read between `beforeUs` and `afterUs` on the
    // watcher's clock.
    void read(int64_t countUs, qint64 beforeUs, qint64 afterUs);
    bool placed() const { return placed_; }
    // How far apart the moments lie that the readings allow.
    int64_t widthUs() const { return to_us_ - from_us_; }
    // The watcher's clock (microseconds) when the count reached `countUs`: the middle of what the
    // readings allow.
    qint64 clockUsAt(int64_t countUs) const { return countUs + from_us_ + (to_us_ - from_us_) / 2; }

private:
    int64_t unit_us_;
    bool placed_ = false;
    // The watcher's clock less the count, at least and at most.
    int64_t from_us_ = 0;
    int64_t to_us_ = 0;
};

} // namespace trace

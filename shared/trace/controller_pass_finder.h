#pragma once
// Which pass of a bus controller's frame the writer is in, on an adapter that keeps no count
// of passes (the VXI adapter, type 0x8347). Its stack pointer comes back to entry 0 every
// pass: it tells where in a pass the writer stands, never how many passes went by.
//
// The controller's timer tells it. The frame's start resets the timer, so the timer counted
// across its rounds of 65536 ticks (trace::TimerRounds: from one reading to the next, by the
// wall clock around each) is the time since the start; entry 0's time tag, the timer when
// the newest pass's first message began, placed on that count gives that start within a tick.
// Passes begin an interval apart from pass 0 at the start: the frame's period, or, once a
// pass was seen to outlast it, the pass's length and 4 us, the same for every pass, narrowed
// by every start seen. The newest pass is the one whose start the schedule puts in the tick
// the tag reads, counted both from the start (exact) and from the pass seen last (near).
//
// A tag tells a time only within a round. When the newest pass may have begun a round or
// more before (an interval longer than a round, a reader held still), the youngest time the
// tag may stand for that the schedule allows is the one: a later start the schedule allows
// would have begun a newer pass, and entry 0 would hold that one.
//
// The finding is unsure (the reader marks the next message it keeps) where the timer's rounds
// are not told, where the schedule allows more than one pass (an interval not known well
// enough for a long gap) or none (passes not evenly spaced: the count starts again there),
// or where the look took so long that the writer may have gone round the frame during it.

#include "shared/trace/timer_rounds.h"

#include <QtGlobal>

#include <cstdint>
#include <limits>

namespace trace {

class ControllerPassFinder {
public:
    ControllerPassFinder(uint32_t entries, int64_t unitUs, int64_t periodUs);

    // A timer reading between two wall readings (milliseconds since about the start).
    struct TimerReading {
        uint16_t timer = 0;
        qint64 wallBeforeMs = 0;
        qint64 wallAfterMs = 0;
    };
    // One look at the writer: the timer, the stack pointer's entry, entry 0 (and, while the
    // pointer stands at entry 0, the last entry), the pointer again (the same), the timer again.
    struct Sighting {
        TimerReading before;
        uint32_t next = 0;
        enum class First { empty, inProgress, complete } first = First::empty;
        uint16_t firstTag = 0;
        bool lastComplete = false;
        uint16_t lastTag = 0;
        TimerReading after;
    };
    struct Found {
        uint64_t written = 0; // messages written since the start
        bool sure = false;
        // The look lasted so long that the writer may have gone round the frame during it:
        // nothing was taken from it; look again.
        bool lookAgain = false;
    };
    // `known`: messages known written at the look before. `running`: whether the controller
    // still runs, asked only when the look finds entry 0 and the pointer as the look before
    // did (sameAsLast()): a timer a round on may then bring the same tag back. With
    // `mayLookAgain` false, a look that took too long is taken as unsure.
    Found find(const Sighting& sighting, uint64_t known, bool running, bool mayLookAgain);
    // Entry 0 and the pointer as the last look found them.
    bool sameAsLast(const Sighting& sighting) const;

    // As of the last look: the timer on its count (microseconds since the start) and its
    // reading; the newest pass and when it began (the middle of what the tag allows).
    int64_t nowUs() const { return now_us_; }
    uint16_t timer() const { return timer_; }
    bool started() const { return started_; }
    uint64_t pass() const { return seen_.pass; }
    int64_t passStartUs() const { return (seen_.start.lo + seen_.start.hi) / 2; }
    // The interval between two pass starts as best known.
    int64_t intervalUs() const;
    // The first message the writer cannot have reached `us` after the last look.
    uint64_t writtenAtMostAfter(int64_t us) const;

private:
    struct Window { // microseconds since the start, both ends included (a tick is [k, k + 1] units)
        int64_t lo = 0;
        int64_t hi = 0;
    };
    struct Seen {
        uint64_t pass = 0;
        Window start;
    };
    // What entry 0's tag stands for: the start of the pass looked for (the newest, or while the
    // next pass's first message is on the bus the one before it), or nothing told (the pass
    // begun less than an interval before the reading is looked for).
    enum class Reading { newest, passBefore, begun };
    struct Range { // pass numbers, both ends included; empty when first > last
        int64_t first = 0;
        int64_t last = -1;
        bool empty() const { return first > last; }
    };

    bool countTimer(const TimerReading& reading);
    Reading readingOf(const Sighting& sighting);
    // Passes whose start the schedule may put in `start`, counted from `from`.
    Range passesFrom(const Seen& from, Window start) const;
    Range passesIn(Window start, int64_t lowest) const;
    // The pass start `tag` stands for, `rounds` rounds before the youngest time it may.
    Window tagWindow(uint16_t tag, int64_t rounds) const;
    // The interval as the passes `from` and `to`, both found surely, allow.
    void narrowInterval(const Seen& from, const Seen& to);
    // A pass was seen to outlast the period: the interval is at least `lowestUs`, to be learnt.
    void learnOutlasting(int64_t lowestUs);

    const uint32_t entries_;
    const int64_t unit_us_;
    const int64_t round_us_;
    const int64_t period_us_;
    TimerRounds rounds_;
    bool started_ = false;
    int64_t first_rounds_ = 0; // rounds before the count's first reading
    int64_t now_us_ = 0;
    uint16_t timer_ = 0;

    // Pass 0 began at the start; the pass seen last; the interval's bounds in use (the period
    // while passes are taken to fit it), and those the starts seen allow.
    Seen base_;
    Seen seen_;
    bool seen_sure_ = true;
    bool fits_ = true;
    double interval_lo_;
    double interval_hi_;
    double allowed_lo_ = 0;
    double allowed_hi_ = std::numeric_limits<double>::infinity();

    // Entry 0 and the pointer at the last look, for sameAsLast().
    bool last_complete_ = false;
    uint16_t last_first_tag_ = 0;
    uint32_t last_next_ = 0;
};

} // namespace trace

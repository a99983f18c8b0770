#pragma once
// Which pass of a bus controller's frame the writer is in, on an adapter that keeps no count
// of passes (the VXI adapter, type 0x8347). Its stack pointer comes back to entry 0 every
// pass: it tells where in a pass the writer stands, never how many passes went by.
//
// The controller's timer tells it. The frame's start resets the timer, so the timer counted
// across its rounds of 65536 ticks (trace::TimerRounds: from one reading to the next, by the
// wall clock around each) is the time since the start; entry 0's time tag, the timer when
// the newest pass's first message began, placed on that count gives that start within a tick.
// Passes begin an interval apart from pass 0 at the start: the frame's period, or, where passes
// outlast it, the pass's length and 4 us (trace::ControllerPassSchedule counts the starts on
// it). The looks bound it: the stack holds the last messages written, and the next one, which
// rewrites the oldest (at the pointer), begins an interval after that one and at least the
// shortest message after the newest (before the pointer); the step from the pass before's last
// entry to the newest pass's first, and, where a look shows a whole pass, how long after its
// start the last entry began, add up to the interval; the newest start is younger than an
// interval while the next has not begun, and an entry being rewritten that still shows the
// words of the pass before is older than one. The newest pass is the one whose start the
// schedule puts in the tick entry 0's tag reads.
//
// A tag tells a time only within a round. When the newest pass may have begun a round or
// more before (an interval longer than a round, a reader held still), the youngest time the
// tag may stand for that the schedule allows is the one: a later start the schedule allows
// would have begun a newer pass, and entry 0 would hold that one.
//
// The finding is unsure (the reader marks the next message it keeps) where the schedule
// allows more than one count both from pass 0 and from the look before (the interval not yet
// known well enough for the gap: the fewest are counted, and made up once it is) or none
// (passes not evenly spaced: the count starts again there), or where the look took so long
// that the writer may have gone round the frame during it (while the period is only taken on
// trust, such a look counts the fewest passes the longest a pass can last allows: on the
// period they would be the most). A timer reading held up for so
// long that the rounds since the last are not told is left out, and the look taken again.

#include "shared/trace/controller_pass_schedule.h"
#include "shared/trace/timer_rounds.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace trace {

class ControllerPassFinder {
public:
    // `gapsUs`: the gaps the frame's messages were loaded with, in order; empty when not known
    // (each may then be as long as a gap can be).
    ControllerPassFinder(uint32_t entries, int64_t unitUs, int64_t periodUs, const std::vector<uint16_t>& gapsUs = {});

    // A timer reading between two wall readings (milliseconds since about the start).
    struct TimerReading {
        uint16_t timer = 0;
        qint64 wallBeforeMs = 0;
        qint64 wallAfterMs = 0;
    };
    // One look at the writer: the timer, the stack pointer's entry, entry 0, the last entry,
    // the entries just before the pointer and at it (the newest and the oldest message the
    // stack holds; while the pointer stands at entry 0, entry 0 is read again), the pointer
    // again (the same), the timer again, and whether the controller runs (unknown when that
    // read failed).
    struct Sighting {
        enum class State { empty, inProgress, complete };
        enum class Run { unknown, stopped, running };
        struct Entry {
            State state = State::empty;
            uint16_t tag = 0;
        };
        TimerReading before;
        uint32_t next = 0;
        Entry first;
        Entry last;
        Entry newest;
        Entry oldest;
        TimerReading after;
        Run run = Run::unknown;
    };
    struct Found {
        uint64_t written = 0; // messages written since the start
        bool sure = false;
        // The look lasted so long that the writer may have gone round the frame during it, or
        // a reading of the timer was held up: nothing was taken from it; look again.
        bool lookAgain = false;
        // Messages the looks before counted short (the passes' interval not known well enough
        // then): every number from there on moves on by as many.
        uint64_t madeUp = 0;
        // The count from pass 0 is told (not only from a start numbered before, which may
        // itself have been counted short).
        bool fromStart = false;
    };
    // `known`: messages known written at the look before. A stopped controller found where
    // the look before found it is in the same pass (a timer a round on may bring the same tag
    // back). With `mayLookAgain` false, a look that took too long is taken as unsure, one
    // whose timer reading was held up leaves the messages known as they were.
    Found find(const Sighting& sighting, uint64_t known, bool mayLookAgain);
    // The controller started between the wall clock's zero and `us` later, not about at the
    // zero: the timer's rounds before the first reading are those that fit the window; where
    // the window fits more than one count, the first look found is unsure.
    void startedWithin(int64_t us) { start_window_us_ = std::max<int64_t>(0, us); }

    // As of the last look: the timer on its count (microseconds since the start) and its
    // reading; the newest pass and when it began (the middle of what the tag allows).
    int64_t nowUs() const { return now_us_; }
    uint16_t timer() const { return timer_; }
    bool started() const { return started_; }
    uint64_t pass() const { return seen_.pass; }
    int64_t passStartUs() const { return (seen_.start.lo + seen_.start.hi) / 2; }
    // The interval between two pass starts as best known.
    int64_t intervalUs() const { return schedule_.intervalUs(); }
    // The first message the writer cannot have reached `us` after the last look.
    uint64_t writtenAtMostAfter(int64_t us) const;
    // Whether the intervals the looks showed possible tell how many passes begin within `us`
    // (the period alone, taken on trust, does not).
    bool passesToldOver(int64_t us) const;
    // Whether the passes begin a period apart, as far as the looks tell.
    bool passesKeepThePeriod() const { return schedule_.fitsPeriod(); }

private:
    using Window = ControllerPassSchedule::Window;
    struct Seen {
        uint64_t pass = 0;
        Window start;
    };
    // What entry 0's tag stands for: the start of the pass looked for (the newest, or while the
    // next pass's first message is on the bus the one before it), or nothing told (the pass
    // begun less than an interval before the reading is looked for).
    enum class Reading { newest, passBefore, begun };

    Found findPass(const Sighting& sighting, uint64_t known, bool mayLookAgain);
    // A look that may have lapped while the passes were taken on trust to keep the period: the
    // fewest passes since the last look that the longest interval allows, unsure.
    Found fewestSinceLastLook(const Sighting& sighting, uint64_t known);
    // The fewest passes the look's pass can be, with `after` of its messages written, when
    // `known` messages were known written before.
    int64_t passesAtLeast(uint64_t known, uint64_t after) const;
    // Counts the timer's rounds on to `reading`; false (and left out) when they are not told.
    bool countTimer(const TimerReading& reading);
    // Entry 0 and the pointer as the last look found them.
    bool sameAsLast(const Sighting& sighting) const;
    Reading readingOf(const Sighting& sighting) const;
    // What the look shows of the interval between pass starts (`lookStartUs`: the timer on
    // its count as the look began; `passWritten`: every entry was written at least once).
    void learnSpacing(const Sighting& sighting, Reading reading, int64_t lookStartUs, bool passWritten);
    // Entry 0 on the bus (`first` in progress): whether passes outlast the period.
    void learnFromMessageOnTheBus(const Sighting& sighting);
    // How long after its start the last entry began; the step from it to the next pass's start.
    void learnLastOffset(Window offset);
    void learnTailStep(Window step);
    // Narrows `seen` by `now`; false (and unknown) where they disagree.
    static bool sameShape(bool& known, Window& seen, Window now);
    // The pass start `tag` stands for, `rounds` rounds before the youngest time it may.
    Window tagWindow(uint16_t tag, int64_t rounds) const;

    const uint32_t entries_;
    const int64_t unit_us_;
    const int64_t round_us_;
    const int64_t period_us_;
    // The longest two pass starts can be apart: the period, or the frame's messages at their
    // longest with their gaps, and 4 us.
    const int64_t longest_interval_us_;
    TimerRounds rounds_;
    bool started_ = false;
    int64_t first_rounds_ = 0; // rounds before the count's first reading
    int64_t start_window_us_ = -1; // -1: the controller started about at the wall clock's zero
    bool start_unsure_ = false;     // the rounds before the first reading, not yet told as unsure
    int64_t now_us_ = 0;
    uint16_t timer_ = 0;

    ControllerPassSchedule schedule_;
    // The newest pass the last look found.
    Seen seen_;
    // The last entry's offset in its pass and the step from it to the next pass, as seen.
    bool last_offset_known_ = false;
    Window last_offset_;
    bool tail_step_known_ = false;
    Window tail_step_;

    // Entry 0 and the pointer at the last look, for sameAsLast().
    bool last_complete_ = false;
    uint16_t last_first_tag_ = 0;
    uint32_t last_next_ = 0;
};

} // namespace trace

#pragma once
// Which pass of a bus controller's frame a pass start seen is, on an adapter that keeps no
// count of passes (trace::ControllerPassFinder hands in the starts it sees on the timer's
// count, each within a tick).
//
// Passes begin an interval apart from pass 0 at the start: the frame's period while they fit
// in it, or, where they outlast it, the pass's length and 4 us, the same for every pass of a
// frame that runs as loaded. What the looks show of the frame bounds that interval (atLeast,
// atMost: a pass seen longer than the period shows that passes outlast it). Each start seen
// allows the intervals that put a whole number of passes between pass 0 and it: those all
// starts allow together narrow as the starts go on, the longer after pass 0 the finer. So do
// the starts counted one from the next since a count was last not told (a hold): the passes
// between the first of them and the last are known, though not how many came before.
//
// A start's number is told when the intervals left allow one count from pass 0. Where they
// allow more, the count from the start placed before may still be told (the place lost
// nothing unseen); where neither is, the fewest passes are taken. Numbers are never taken
// back: a count too low is made up once the intervals tell it (the passes made up lacked
// their messages where the count was not told), one too high never.

#include <cstdint>
#include <vector>

namespace trace {

class ControllerPassSchedule {
public:
    struct Window { // microseconds since the start, both ends included
        int64_t lo = 0;
        int64_t hi = 0;
    };
    struct Range { // pass numbers, both ends included; empty when first > last
        int64_t first = 0;
        int64_t last = -1;
        bool empty() const { return first > last; }
    };
    struct Placed {
        int64_t pass = -1;        // -1: no pass of the schedule begins there
        bool told = false;        // counted surely from pass 0
        bool followsTold = false; // counted surely from the start placed before
        int64_t madeUp = 0;       // passes the starts placed before were counted short by
    };

    // Pass 0 began in `firstStart`.
    ControllerPassSchedule(int64_t periodUs, Window firstStart);

    // Passes fit the period (they begin exactly a period apart) until a look shows otherwise.
    bool fitsPeriod() const { return fits_; }
    // The interval's bounds in use; the longest is infinite while nothing bounds it.
    double shortest() const;
    double longest() const;
    int64_t intervalUs() const;
    // The longest interval the looks showed possible: infinite while none bounded it. While
    // passes are taken to fit the period, that is taken on trust, not shown.
    double longestShown() const;
    // What a look showed of the interval between two pass starts.
    void atLeast(double us);
    void atMost(double us);

    // The passes a start in `start` may be, at least `lowest`: empty when none of the schedule
    // begins there.
    Range passesAt(Window start, int64_t lowest) const;
    // Takes `start` as the newest pass's start (`keep`: a start the tag tells, on a count of
    // the timer that holds, which narrows the intervals and is counted from later).
    Placed place(Window start, int64_t lowest, bool keep);
    // No pass of the schedule began at `start` (passes not evenly spaced): counted from there
    // on as pass `pass`.
    void restartAt(int64_t pass, Window start);

private:
    struct Piece { // intervals between pass starts, both ends included
        double lo = 0;
        double hi = 0;
    };
    struct Start {
        int64_t pass = 0;
        Window at;
    };
    // The counts of passes from a start in `from` to one in `to` the intervals left allow.
    Range counts(Window from, Window to) const;
    // Keeps the intervals that put a whole number of passes between pass 0 and `start`;
    // false (and nothing kept) when none does.
    bool narrowTo(Window start);
    // Keeps the intervals that put `to.pass - from.pass` passes between the two.
    void narrowBetween(Start from, Start to);
    // Keeps the intervals within [lo, hi]; when none is left, those the looks showed.
    void clip();
    void learnOutlasting();

    const int64_t period_us_;
    bool fits_ = true;
    double shown_lo_;
    double shown_hi_;
    // While passes outlast the period: the intervals every start kept allows, in order.
    std::vector<Piece> pieces_;
    Start origin_;
    // The start placed last, with the number given it, and the first of those after it whose
    // counts from one to the next were told.
    bool placed_ = false;
    Start last_;
    Start anchor_;
    // Starts told while passes were taken to fit the period: counted again once they do not.
    std::vector<Window> told_on_period_;
};

} // namespace trace

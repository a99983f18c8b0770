#include "shared/trace/controller_pass_finder.h"

#include "shared/trace/poll_schedule.h"

#include <algorithm>
#include <cmath>

namespace trace {

namespace {

constexpr int64_t kTimerTicks = 65536;
// The frame's first message begins with the start command, on some adapters a few
// microseconds after it: pass 0 began then.
constexpr int64_t kStartSlackUs = 4;
// The shortest message on the bus with the gap after it, signed for the arithmetic of times.
constexpr int64_t kShortestStepUs = int64_t(kShortestMessageUs);
// More than the longest message, a transfer between two terminals of 32 words retried twice
// on no answer.
constexpr int64_t kLongestMessageUs = 3000;
// Divisions of a time by an interval that fall this close to a whole number count as it.
constexpr double kWhole = 1e-9;

int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

ControllerPassFinder::ControllerPassFinder(uint32_t entries, int64_t unitUs, int64_t periodUs)
    : entries_(std::max<uint32_t>(1, entries)),
      unit_us_(std::max<int64_t>(1, unitUs)),
      round_us_(unit_us_ * kTimerTicks),
      period_us_(std::max(periodUs, int64_t(entries_) * kShortestStepUs)),
      rounds_(uint64_t(unit_us_)),
      base_{0, {0, kStartSlackUs}},
      seen_(base_),
      interval_lo_(double(period_us_)),
      interval_hi_(double(period_us_))
{
}

int64_t ControllerPassFinder::intervalUs() const
{
    if (fits_)
        return period_us_;
    if (std::isinf(interval_hi_))
        return int64_t(interval_lo_);
    return int64_t(std::llround((interval_lo_ + interval_hi_) / 2));
}

uint64_t ControllerPassFinder::writtenAtMostAfter(int64_t us) const
{
    const int64_t passes = floorDiv(std::max<int64_t>(0, now_us_ + us - seen_.start.lo), int64_t(interval_lo_));
    return (seen_.pass + uint64_t(passes) + 1) * entries_;
}

bool ControllerPassFinder::countTimer(const TimerReading& reading)
{
    // The controller's timer only starts again with the controller: the finer wall readings
    // the count would take across a synchronize are not needed.
    bool told = rounds_.read(reading.timer, reading.wallBeforeMs, reading.wallAfterMs, reading.wallBeforeMs * 1000,
                             reading.wallAfterMs * 1000);
    if (!started_) {
        // The first reading: the rounds since the start from the wall clock, which began
        // about when the controller did.
        started_ = true;
        const int64_t sinceStartUs = (reading.wallBeforeMs + reading.wallAfterMs) * 500;
        first_rounds_ = floorDiv(sinceStartUs - int64_t(reading.timer) * unit_us_ + round_us_ / 2, round_us_);
        told = true;
    }
    now_us_ = rounds_.nowUs() + first_rounds_ * round_us_;
    timer_ = reading.timer;
    return told;
}

ControllerPassFinder::Window ControllerPassFinder::tagWindow(uint16_t tag, int64_t rounds) const
{
    const int64_t tick = now_us_ / unit_us_ - int64_t(uint16_t(timer_ - tag)) - rounds * kTimerTicks;
    return {tick * unit_us_, tick * unit_us_ + unit_us_};
}

ControllerPassFinder::Range ControllerPassFinder::passesFrom(const Seen& from, Window start) const
{
    if (start.hi < from.start.lo)
        return {};
    int64_t first = 0;
    if (start.lo > from.start.hi) {
        // Pass `from` + d begins d intervals after it: d at least the gap over the longest
        // interval, at most over the shortest.
        first = 1;
        if (!std::isinf(interval_hi_))
            first = std::max<int64_t>(1, int64_t(std::ceil(double(start.lo - from.start.hi) / interval_hi_ - kWhole)));
    }
    const auto last = int64_t(std::floor(double(start.hi - from.start.lo) / interval_lo_ + kWhole));
    return {int64_t(from.pass) + first, int64_t(from.pass) + last};
}

ControllerPassFinder::Range ControllerPassFinder::passesIn(Window start, int64_t lowest) const
{
    const Range fromStart = passesFrom(base_, start);
    if (!seen_sure_)
        return {std::max(fromStart.first, lowest), fromStart.last};
    const Range fromSeen = passesFrom(seen_, start);
    return {std::max({fromStart.first, fromSeen.first, lowest}), std::min(fromStart.last, fromSeen.last)};
}

void ControllerPassFinder::narrowInterval(const Seen& from, const Seen& to)
{
    if (to.pass <= from.pass)
        return;
    const auto passes = double(to.pass - from.pass);
    allowed_lo_ = std::max(allowed_lo_, double(to.start.lo - from.start.hi) / passes);
    allowed_hi_ = std::min(allowed_hi_, double(to.start.hi - from.start.lo) / passes);
    if (allowed_lo_ > allowed_hi_) {
        // No one interval spaces the passes seen (one was held up, by retries say): learnt
        // again from here on.
        allowed_lo_ = double(period_us_);
        allowed_hi_ = std::numeric_limits<double>::infinity();
    }
    if (fits_)
        return;
    interval_lo_ = allowed_lo_;
    interval_hi_ = allowed_hi_;
}

void ControllerPassFinder::learnOutlasting(int64_t lowestUs)
{
    // What the passes seen so far tell of the interval is forgotten: they were counted on the
    // period. The schedule still counts from pass 0.
    fits_ = false;
    allowed_lo_ = double(std::max(lowestUs, period_us_));
    allowed_hi_ = std::numeric_limits<double>::infinity();
    interval_lo_ = allowed_lo_;
    interval_hi_ = allowed_hi_;
}

bool ControllerPassFinder::sameAsLast(const Sighting& sighting) const
{
    return started_ && sighting.first == Sighting::First::complete && last_complete_ &&
           sighting.firstTag == last_first_tag_ && sighting.next == last_next_;
}

ControllerPassFinder::Reading ControllerPassFinder::readingOf(const Sighting& sighting)
{
    using First = Sighting::First;
    const uint32_t n = entries_;
    const int64_t lastToFirst = int64_t(uint16_t(sighting.firstTag - sighting.lastTag)) * unit_us_;
    if (sighting.first == First::complete) {
        // A whole pass whose last message began later after its start than a period allows:
        // the passes outlast the period.
        if (fits_ && n > 1 && sighting.next == 0 && sighting.lastComplete && lastToFirst > 0) {
            const int64_t lastOffset = round_us_ - lastToFirst;
            if (lastOffset < round_us_ / 2 && lastOffset + kShortestStepUs > period_us_ + unit_us_)
                learnOutlasting(lastOffset + kShortestStepUs - unit_us_);
        }
        return Reading::newest;
    }
    // Entry 0 is being rewritten by the pass begun: the adapter shows its words as the pass
    // before wrote them, or as this one begins to. The last entry, of the pass before, began
    // after that pass's start (its offset less than half a round) and before this one's (by
    // the period less its offset, or its own length and 4 us).
    if (n > 1 && sighting.lastComplete) {
        const int64_t lastOffset = (round_us_ - lastToFirst) % round_us_;
        const bool fresh = lastToFirst >= kShortestStepUs - unit_us_ &&
                           lastToFirst <= std::max(period_us_, kLongestMessageUs) + unit_us_;
        const bool stale = lastOffset >= int64_t(n - 1) * kShortestStepUs - unit_us_ && lastOffset < round_us_ / 2;
        if (fresh != stale) {
            if (stale && fits_ && lastOffset + kShortestStepUs > period_us_ + unit_us_)
                learnOutlasting(lastOffset + kShortestStepUs - unit_us_);
            return fresh ? Reading::newest : Reading::passBefore;
        }
    }
    // Else the tag's age: the pass begun wrote it less than the longest message ago, the pass
    // before an interval or more ago (told while that stays within a round).
    if (std::isinf(interval_hi_) || interval_hi_ + double(kLongestMessageUs) >= double(round_us_))
        return Reading::begun;
    const int64_t age = int64_t(uint16_t(timer_ - sighting.firstTag)) * unit_us_;
    if (double(age + unit_us_) < interval_lo_)
        return Reading::newest;
    if (age >= kLongestMessageUs + unit_us_)
        return Reading::passBefore;
    return Reading::begun;
}

ControllerPassFinder::Found ControllerPassFinder::find(const Sighting& sighting, uint64_t known, bool running,
                                                       bool mayLookAgain)
{
    const uint32_t n = entries_;
    const bool same = sameAsLast(sighting);
    const bool beforeTold = countTimer(sighting.before);
    const int64_t lookStartUs = now_us_;
    const bool roundsTold = countTimer(sighting.after) && beforeTold;
    // The pointer read twice the same may still hide a whole pass written between the two
    // readings: not when the look lasted less than a pass can.
    const bool unlapped = now_us_ - lookStartUs + unit_us_ < int64_t(interval_lo_) + kShortestStepUs;
    if (!unlapped && mayLookAgain)
        return {known, false, true};
    last_complete_ = sighting.first == Sighting::First::complete;
    last_first_tag_ = sighting.firstTag;
    last_next_ = sighting.next;

    using First = Sighting::First;
    if (sighting.first == First::empty) // the frame's first message has not begun
        return {known, roundsTold && sighting.next == 0 && known == 0, false};
    if (sighting.first == First::inProgress && sighting.next != 0)
        return {known, false, false}; // entry 0 rewritten while the writer stands after it: not this frame
    if (same && !running)
        return {known, roundsTold, false}; // stopped: the same pass as the look before

    // The pass looked for: the one entry 0's tag began, or, while the next pass's first
    // message is on the bus, the one before it, or, neither told, the pass begun.
    const Reading reading = readingOf(sighting);
    const bool begun = reading == Reading::begun;
    uint64_t after = sighting.next == 0 ? n : sighting.next; // written in the pass looked for
    if (sighting.first == First::inProgress)
        after = reading == Reading::passBefore ? n : 0;
    const auto lowest = int64_t(known > after ? (known - after + n - 1) / n : 0);
    const auto windowAt = [&](int64_t roundsBack) {
        if (begun) { // less than an interval before the timer's reading, after the last entry's message
            const int64_t longest = std::isinf(interval_hi_) ? now_us_ - seen_.start.lo : int64_t(interval_hi_);
            Window start{now_us_ - longest, now_us_ + unit_us_};
            if (n > 1 && sighting.lastComplete && !std::isinf(interval_hi_) &&
                interval_hi_ + double(kLongestMessageUs) < double(round_us_))
                start.lo = std::max(start.lo, tagWindow(sighting.lastTag, 0).lo + kShortestStepUs);
            return start;
        }
        return tagWindow(sighting.firstTag, roundsBack);
    };
    const auto settle = [&](const Seen& now, bool sure) {
        if (sure) {
            narrowInterval(base_, now);
            if (seen_sure_)
                narrowInterval(seen_, now);
        }
        seen_ = now;
        seen_sure_ = sure;
        return Found{now.pass * n + after, sure, false};
    };

    for (int tries = 0; tries < 2; ++tries) {
        // The youngest time the tag may stand for that the schedule allows.
        for (int64_t back = 0; !(begun && back > 0); ++back) {
            const Window start = windowAt(back);
            if (start.hi < seen_.start.lo)
                break;
            const Range passes = passesIn(start, lowest);
            if (passes.empty())
                continue;
            if (passes.first == passes.last)
                return settle({uint64_t(passes.first), start}, roundsTold && unlapped);
            // More than one: the count is not told; the fewest passes the schedule allows are
            // counted. An interval still being learnt is counted from here on, the period from
            // the start.
            const Seen now{uint64_t(passes.first), start};
            if (!fits_ && !begun)
                base_ = now;
            return settle(now, false);
        }
        // No pass of the schedule begins there. Seen less than two periods after the pass
        // seen last, it is the next one: the passes outlast the period.
        const Window start = windowAt(0);
        if (!fits_ || start.lo <= seen_.start.hi || start.hi - seen_.start.lo >= 2 * period_us_)
            break;
        learnOutlasting(period_us_ + 1);
    }
    // Passes not evenly spaced, or the timer's rounds not told: a guess from the interval,
    // and counted again from there.
    const Window start = windowAt(0);
    const int64_t passes = std::llround(double((start.lo + start.hi) / 2 - (seen_.start.lo + seen_.start.hi) / 2) /
                                        double(intervalUs()));
    const Seen now{uint64_t(std::max<int64_t>(lowest, int64_t(seen_.pass) + std::max<int64_t>(0, passes))), start};
    if (!begun)
        base_ = now;
    return settle(now, false);
}

} // namespace trace

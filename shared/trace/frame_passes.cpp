#include "shared/trace/frame_passes.h"

#include <algorithm>

namespace trace {

FramePasses::FramePasses(uint32_t entries, uint64_t periodUs, uint64_t unitUs)
    : entries_(std::max<uint32_t>(1, entries)), period_(int64_t(periodUs)), unit_(int64_t(unitUs)),
      offsets_(entries_, 0), offsetKnown_(entries_, 0), overrun_(periodUs == 0)
{
    offsetKnown_[0] = 1;
}

int64_t FramePasses::passPeriod() const
{
    // A pass longer than the period is followed at once by the next: passes are then as far
    // apart as a pass lasts. A tick or two either way is only the timer's resolution.
    if (measuredPeriod_ > period_ + 2 * unit_)
        return measuredPeriod_;
    return period_ > 0 ? period_ : measuredPeriod_;
}

int64_t FramePasses::passAt(int64_t t) const
{
    // Pass k starts k periods after the controller; a time tag reads up to a tick early.
    return (t + unit_) / period_;
}

int64_t FramePasses::expectedGap(uint32_t from, uint32_t to, int64_t fromTime, int64_t toTime, int64_t period) const
{
    int64_t gap = 0;
    if (offsetKnown_[from] && offsetKnown_[to])
        gap = offsets_[to] - offsets_[from];
    else if (!overrun_) // each message's place in its pass is its time past the pass's start
        gap = (toTime - passAt(toTime) * period_) - (fromTime - passAt(fromTime) * period_);
    else // the frame's messages count as evenly spread until a pass was seen
        gap = (int64_t(to) - int64_t(from)) * period / int64_t(entries_);
    if (to <= from)
        gap += period;
    return gap;
}

FramePasses::Gap FramePasses::next(uint32_t entry, uint64_t timeUs)
{
    const int64_t n = entries_;
    const int64_t t = int64_t(timeUs);
    entry %= entries_;
    if (measuredPeriod_ > period_ + 2 * unit_)
        overrun_ = true;
    int64_t index = 0; // of the message among all the controller sent, from 0
    if (!started_) {
        index = int64_t(entry) + (overrun_ ? 0 : passAt(t) * n);
    } else {
        // Whole passes by the time from the last message kept, beyond the time to the next
        // message of this entry. No more than whole periods fit in that time: a pass lasts
        // a period at least.
        const int64_t period = passPeriod();
        const int64_t elapsed = t - lastTime_;
        int64_t whole = 0;
        if (period > 0) {
            const int64_t beyond = elapsed - expectedGap(lastEntry_, entry, lastTime_, t, period);
            whole = beyond > 0 ? (beyond + period / 2) / period : 0;
            if (period_ > 0)
                whole = std::min(whole, std::max<int64_t>(0, (elapsed - 1) / period_));
        }
        const int64_t skipped = (int64_t(entry) + n - int64_t(lastEntry_) - 1) % n;
        if (skipped > 0)
            wholePass_ = false;
        index = lastIndex_ + 1 + skipped + n * whole;
    }
    const int64_t firstLost = started_ ? lastIndex_ + 1 : 0;
    Gap gap;
    if (index > firstLost) {
        gap.messages = uint64_t(index - firstLost);
        gap.passes = uint64_t((index - 1) / n - firstLost / n + 1);
    }
    const int64_t pass = index / n;
    if (started_)
        longestStep_ = std::max(longestStep_, t - lastTime_);
    if (entry == 0) {
        // From entry 0 to entry 0 with every entry between kept, none of them half as far from
        // the one before and none a period or more (no whole pass unread between two: a pass
        // lost between two neighbouring entries hides in one step, which it makes at least a
        // period long): how long a pass lasts.
        const int64_t since = t - passStart_;
        const bool noPassBetween = 2 * longestStep_ <= since && (period_ == 0 || longestStep_ < period_);
        if (started_ && wholePass_ && passStart_ >= 0 && noPassBetween &&
            (measuredPeriod_ == 0 || since < measuredPeriod_))
            measuredPeriod_ = since;
        longestStep_ = 0;
        passStart_ = t;
        passStartIndex_ = pass;
        wholePass_ = true;
    } else if (pass == passStartIndex_) {
        offsets_[entry] = t - passStart_;
        offsetKnown_[entry] = 1;
    }
    started_ = true;
    lastEntry_ = entry;
    lastTime_ = t;
    lastIndex_ = index;
    return gap;
}

} // namespace trace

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

int64_t FramePasses::expectedGap(uint32_t from, uint32_t to, int64_t period) const
{
    // Before a pass with both entries was seen, the frame's messages count as evenly spread.
    int64_t gap = offsetKnown_[from] && offsetKnown_[to]
                      ? offsets_[to] - offsets_[from]
                      : (int64_t(to) - int64_t(from)) * period / int64_t(entries_);
    if (to <= from)
        gap += period;
    return gap;
}

FramePasses::Gap FramePasses::next(uint32_t entry, uint64_t timeUs)
{
    const int64_t n = entries_;
    const int64_t t = int64_t(timeUs);
    entry %= entries_;
    // Two entries that follow each other on the frame, closer than half a period, in two
    // passes by the period: the pass lasts longer than the period.
    if (!overrun_ && started_ && entry == lastEntry_ + 1 && t - lastTime_ < period_ / 2 &&
        passAt(t) != passAt(lastTime_))
        overrun_ = true;
    if (measuredPeriod_ > period_ + 2 * unit_)
        overrun_ = true;

    int64_t index = 0; // of the message among all the controller sent, from 0
    if (!overrun_) {
        index = passAt(t) * n + int64_t(entry);
    } else if (!started_) {
        index = int64_t(entry);
    } else {
        // Passes follow each other at once: whole passes by the time from the last message kept.
        const int64_t period = passPeriod();
        int64_t whole = 0;
        if (period > 0) {
            const int64_t beyond = (t - lastTime_) - expectedGap(lastEntry_, entry, period);
            whole = beyond > 0 ? (beyond + period / 2) / period : 0;
        }
        index = lastIndex_ + 1 + (int64_t(entry) + n - int64_t(lastEntry_) - 1) % n + n * whole;
    }
    const int64_t firstLost = started_ ? lastIndex_ + 1 : 0;
    index = std::max(index, firstLost); // never before the last message kept
    Gap gap;
    if (index > firstLost) {
        gap.messages = uint64_t(index - firstLost);
        gap.passes = uint64_t((index - 1) / n - firstLost / n + 1);
        wholePass_ = false;
    }
    const int64_t pass = index / n;
    if (entry == 0) {
        if (started_ && wholePass_ && pass == passStartIndex_ + 1)
            measuredPeriod_ = t - passStart_;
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

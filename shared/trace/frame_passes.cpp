#include "shared/trace/frame_passes.h"

#include <algorithm>

namespace trace {

FramePasses::FramePasses(uint32_t entries, uint64_t periodUs, uint64_t unitUs)
    : entries_(std::max<uint32_t>(1, entries)), period_(int64_t(periodUs)), unit_(int64_t(unitUs)),
      offsets_(entries_, 0), offsetKnown_(entries_, 0)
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
    const int64_t period = passPeriod();
    entry %= entries_;
    int64_t lost = 0;
    int64_t pass = 0;
    int64_t firstLostPass = 0;
    if (!started_) {
        // The first pass starts with the timer; a message's time tag may read up to a tick
        // before the moment it stands for.
        pass = period > 0 ? (t + unit_) / period : 0;
        lost = int64_t(entry) + n * pass;
    } else {
        int64_t whole = 0;
        if (period > 0) {
            const int64_t beyond = (t - lastTime_) - expectedGap(lastEntry_, entry, period);
            whole = beyond > 0 ? (beyond + period / 2) / period : 0;
        }
        pass = pass_ + whole + (entry <= lastEntry_ ? 1 : 0);
        lost = (int64_t(entry) + n - int64_t(lastEntry_) - 1) % n + n * whole;
        firstLostPass = pass_ + (int64_t(lastEntry_) == n - 1 ? 1 : 0);
    }
    Gap gap;
    if (lost > 0) {
        const int64_t lastLostPass = pass - (entry == 0 ? 1 : 0);
        gap.messages = uint64_t(lost);
        gap.passes = uint64_t(std::max<int64_t>(0, lastLostPass - firstLostPass + 1));
        wholePass_ = false;
    }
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
    pass_ = pass;
    return gap;
}

} // namespace trace

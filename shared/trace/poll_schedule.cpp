#include "shared/trace/poll_schedule.h"

#include <algorithm>
#include <cmath>

namespace trace {

PollSchedule::PollSchedule(uint32_t stackSize, uint64_t fillUs, int64_t periodUs)
    : quarter_(double(stackSize) / 4),
      safe_(int64_t(std::min<uint64_t>(fillUs / 3, uint64_t(kLongestUs)))),
      period_(periodUs)
{
}

int64_t PollSchedule::next(uint64_t messages, int64_t sinceUs)
{
    const double since = double(std::max<int64_t>(sinceUs, 1));
    peak_ = std::max(double(messages) / since, peak_ * std::exp(-since / 1e6));
    int64_t interval = safe_;
    // The traffic seen lately fills a quarter of the stack in quarter_ / peak_ microseconds.
    const double quiet = peak_ > 0 ? std::min(quarter_ / peak_, double(kQuietUs)) : double(kQuietUs);
    interval = std::max(interval, int64_t(quiet));
    return std::clamp(interval, std::min(period_, kLongestUs), kLongestUs);
}

} // namespace trace

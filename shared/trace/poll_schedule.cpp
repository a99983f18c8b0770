#include "shared/trace/poll_schedule.h"

#include <algorithm>

namespace trace {

PollSchedule::PollSchedule(uint64_t fillUs, int64_t periodUs)
    : interval_(std::clamp(int64_t(std::min<uint64_t>(fillUs / 3, uint64_t(kLongestUs))), std::min(periodUs, kLongestUs),
                           kLongestUs))
{
}

} // namespace trace

/*
 * Turns a stack's fill time into a bounded polling wait.
 */
#include "shared/trace/poll_schedule.h"

#include <algorithm>

namespace trace {

int64_t pollIntervalUs(uint64_t fillUs, int64_t periodUs)
{
    const int64_t third = int64_t(std::min<uint64_t>(fillUs / 3, uint64_t(kLongestPollIntervalUs)));
    // std::clamp needs a low bound no higher than its high one, hence the inner min.
    return std::clamp(third, std::min(periodUs, kLongestPollIntervalUs), kLongestPollIntervalUs);
}

} // namespace trace

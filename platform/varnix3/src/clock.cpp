/*
 * Derives simulated time from the monotonic clock minus a movable origin, and never lets advance()
 * step backwards.
 */
#include "clock.h"

#include <algorithm>
#include <ctime>

namespace vx3 {

namespace {
constexpr uint64_t kMaxCatchUpUs = 2'000'000;
}

Clock::Clock() : origin_us_(monotonic_us()) {}

void Clock::set_manual(bool manual)
{
    manual_ = manual;
    now_ = 0;
    origin_us_ = monotonic_us();
}

uint64_t Clock::monotonic_us()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t Clock::advance(uint64_t first_due_us)
{
    if (manual_)
        return now_;
    const uint64_t raw = monotonic_us() - origin_us_;
    if (raw <= now_)
        return now_;
    // Nothing happens before the first event due: the replay begins there.
    const uint64_t replay_from = std::max(now_, first_due_us);
    // With now at 1 s, the first event at 3 s and raw at 10 s, time stops at 5 s and the origin
    // moves by 5 s, so the next raw reading continues from there.
    if (replay_from < raw && raw - replay_from > kMaxCatchUpUs) {
        origin_us_ += raw - (replay_from + kMaxCatchUpUs);
        now_ = replay_from + kMaxCatchUpUs;
        ++clamps_;
    } else {
        now_ = raw;
    }
    return now_;
}

} // namespace vx3

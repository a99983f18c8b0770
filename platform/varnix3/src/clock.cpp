#include "clock.h"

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

uint64_t Clock::advance()
{
    if (manual_)
        return now_;
    const uint64_t raw = monotonic_us() - origin_us_;
    if (raw > now_ + kMaxCatchUpUs) {
        origin_us_ += raw - (now_ + kMaxCatchUpUs);
        now_ += kMaxCatchUpUs;
        ++clamps_;
    } else if (raw > now_) {
        now_ = raw;
    }
    return now_;
}

} // namespace vx3

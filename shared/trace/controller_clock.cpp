#include "shared/trace/controller_clock.h"

#include <algorithm>

namespace trace {

namespace {

constexpr int64_t kTimerTicks = 65536;

// `a` / `b` rounded to the nearest whole number (b > 0).
int64_t nearestRounds(int64_t a, int64_t b)
{
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

} // namespace

ControllerClock::ControllerClock(int64_t unitUs)
    : unit_us_(std::max<int64_t>(1, unitUs)), round_us_(unit_us_ * kTimerTicks)
{
}

void ControllerClock::commandGiven(qint64 fromMs, qint64 toMs, qint64 fromUs, qint64 toUs)
{
    command_from_ms_ = fromMs;
    command_to_ms_ = toMs;
    zero_from_us_ = fromUs;
    zero_to_us_ = std::max(toUs, fromUs);
    placed_ = false;
    bounds_ = true;
}

void ControllerClock::startedAbout(qint64 clockUs)
{
    if (commandTimed())
        return;
    zero_from_us_ = clockUs;
    zero_to_us_ = clockUs;
    placed_ = false;
    bounds_ = false;
}

void ControllerClock::read(uint16_t timer, qint64 beforeUs, qint64 afterUs)
{
    afterUs = std::max(afterUs, beforeUs);
    if (afterUs - beforeUs >= round_us_ / 2)
        return;
    const int64_t valueUs = int64_t(timer) * unit_us_;
    qint64 fromUs = beforeUs - valueUs;
    qint64 toUs = afterUs - valueUs;
    // On the round nearest to where the timer read 0 as placed so far.
    const int64_t rounds = nearestRounds(zeroUs() - (fromUs + (toUs - fromUs) / 2), round_us_);
    fromUs += rounds * round_us_;
    toUs += rounds * round_us_;
    const qint64 lo = std::max(zero_from_us_, fromUs);
    const qint64 hi = std::min(zero_to_us_, toUs);
    if (!placed_ && !bounds_) {
        zero_from_us_ = fromUs;
        zero_to_us_ = toUs;
    } else if (lo <= hi) {
        zero_from_us_ = lo;
        zero_to_us_ = hi;
    } else if (!placed_ && toUs - fromUs < zero_to_us_ - zero_from_us_) {
        // The first reading and the start command do not meet (the controller began a few
        // microseconds after the command returned): the narrower tells more.
        zero_from_us_ = fromUs;
        zero_to_us_ = toUs;
    }
    // A later reading that does not meet what is placed is left out: made as a reset started
    // the timer again, or, between two readings a long way apart, off by the drift of the two
    // clocks.
    placed_ = true;
}

bool ControllerClock::sinceStartUs(uint16_t timer, qint64 beforeUs, qint64 afterUs, int64_t& out) const
{
    afterUs = std::max(afterUs, beforeUs);
    if (!placed_ || afterUs - beforeUs >= round_us_ / 2)
        return false;
    const int64_t valueUs = int64_t(timer) * unit_us_;
    const int64_t sinceZeroUs = beforeUs + (afterUs - beforeUs) / 2 - zeroUs();
    out = valueUs + nearestRounds(sinceZeroUs - valueUs, round_us_) * round_us_;
    return true;
}

} // namespace trace

#include "shared/trace/controller_clock.h"

namespace trace {

namespace {

constexpr int64_t kTimerTicks = 65536;

} // namespace

ControllerClock::ControllerClock(int64_t unitUs) : unit_us_(unitUs) {}

void ControllerClock::commandGiven(qint64 fromMs, qint64 toMs, qint64 fromUs, qint64 toUs)
{
    command_from_ms_ = fromMs;
    command_to_ms_ = toMs;
    command_from_us_ = fromUs;
    command_to_us_ = toUs;
}

void ControllerClock::startBetween(int64_t fromWallUs, int64_t toWallUs)
{
    start_wall_from_us_ = fromWallUs;
    start_wall_to_us_ = toWallUs;
}

int64_t ControllerClock::startWallUs(bool known, uint16_t timer, int64_t beforeWallUs, int64_t afterWallUs) const
{
    // The start lies within the start command, and a whole number of the timer's rounds before
    // the poll's reading of the timer went back by its value (within the wall readings around
    // that reading). A loaded machine may hold either for tens of milliseconds, seldom both: the
    // start is the middle of what both allow.
    const int64_t fromUs = start_wall_from_us_;
    const int64_t toUs = qMax(start_wall_to_us_, fromUs);
    if (!known)
        return fromUs + (toUs - fromUs) / 2;
    const int64_t unit = unit_us_;
    const int64_t roundUs = unit * kTimerTicks;
    int64_t zeroFromUs = beforeWallUs - int64_t(timer) * unit;
    int64_t zeroToUs = qMax(afterWallUs, beforeWallUs) - int64_t(timer) * unit;
    // On the round nearest the start command.
    const int64_t apart = (fromUs + toUs) / 2 - (zeroFromUs + zeroToUs) / 2;
    const int64_t rounds = apart >= 0 ? (apart + roundUs / 2) / roundUs : -((-apart + roundUs / 2) / roundUs);
    zeroFromUs += rounds * roundUs;
    zeroToUs += rounds * roundUs;
    const int64_t lo = qMax(fromUs, zeroFromUs);
    const int64_t hi = qMin(toUs, zeroToUs);
    if (lo <= hi)
        return lo + (hi - lo) / 2;
    // The two do not meet (a clock stepped between them): the narrower tells more.
    return toUs - fromUs <= zeroToUs - zeroFromUs ? fromUs + (toUs - fromUs) / 2
                                                   : zeroFromUs + (zeroToUs - zeroFromUs) / 2;
}

} // namespace trace

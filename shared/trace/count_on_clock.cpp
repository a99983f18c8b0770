/*
 * Intersects the bounds each timer reading puts on the clock-minus-count offset, and starts afresh
 * from the newest reading when they do not meet.
 */
#include "shared/trace/count_on_clock.h"

#include <algorithm>

namespace trace {

CountOnClock::CountOnClock(int64_t unitUs) : unit_us_(std::max<int64_t>(1, unitUs)) {}

void CountOnClock::read(int64_t countUs, qint64 beforeUs, qint64 afterUs)
{
    // With a unit of 4, a count of 100 read between 1000 and 1010 allows offsets 896 to 910.
    const int64_t from = int64_t(beforeUs) - unit_us_ - countUs;
    const int64_t to = int64_t(std::max(afterUs, beforeUs)) - countUs;
    const int64_t lo = std::max(from_us_, from);
    const int64_t hi = std::min(to_us_, to);
    if (placed_ && lo <= hi) {
        from_us_ = lo;
        to_us_ = hi;
        return;
    }
    from_us_ = from;
    to_us_ = to;
    placed_ = true;
}

} // namespace trace

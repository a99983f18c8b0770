#include "shared/trace/timer_rounds.h"

#include <cmath>

namespace trace {

namespace {

// A wall reading in whole milliseconds lies up to one before the moment it stands for.
constexpr int64_t kWallResolutionUs = 1000;

// The nearest whole number of rounds in `us` (none for a negative time).
int64_t nearestRounds(int64_t us, int64_t roundUs)
{
    if (us <= 0)
        return 0;
    return (us + roundUs / 2) / roundUs;
}

} // namespace

TimerRounds::TimerRounds(uint64_t unitUs) : unit_us_(int64_t(unitUs)), round_us_(int64_t(unitUs) * 65536) {}

int64_t TimerRounds::ticksUs(uint16_t from, uint16_t to) const
{
    return int64_t(uint16_t(to - from)) * unit_us_;
}

int64_t TimerRounds::ageOf(uint16_t tag) const
{
    return ticksUs(tag, timer_);
}

bool TimerRounds::read(uint16_t timer, qint64 wallBeforeMs, qint64 wallAfterMs)
{
    if (!started_) {
        started_ = true;
        timer_ = timer;
        now_us_ = int64_t(timer) * unit_us_;
        wall_before_ms_ = wallBeforeMs;
        wall_after_ms_ = wallAfterMs;
        return true;
    }
    const int64_t ticks = ticksUs(timer_, timer);
    // The wall time between the two timer readings lies between these two.
    const int64_t shortest = (wallBeforeMs - wall_after_ms_) * 1000 - kWallResolutionUs;
    const int64_t longest = (wallAfterMs - wall_before_ms_) * 1000 + kWallResolutionUs;
    const int64_t fewest = nearestRounds(shortest - ticks, round_us_);
    const int64_t most = nearestRounds(longest - ticks, round_us_);
    const int64_t middle = ((wallBeforeMs + wallAfterMs) - (wall_before_ms_ + wall_after_ms_)) * 500;
    now_us_ += ticks + nearestRounds(middle - ticks, round_us_) * round_us_;
    timer_ = timer;
    wall_before_ms_ = wallBeforeMs;
    wall_after_ms_ = wallAfterMs;
    return fewest == most;
}

TimerRounds::Placed TimerRounds::place(const std::vector<uint16_t>& tags, int64_t afterUs, bool hasPrevious,
                                       int64_t previousUs, uint16_t previousTag) const
{
    Placed placed;
    placed.atUs.resize(tags.size());
    if (tags.empty())
        return placed;
    // As late as the timer allows: the newest no later than the last reading (the count runs
    // in step with the tags: the count at a tag is that tag's microseconds within its round),
    // no round between two messages of the batch.
    const int64_t latest = now_us_;
    const int64_t intoRound = ((latest - int64_t(tags.back()) * unit_us_) % round_us_ + round_us_) % round_us_;
    placed.atUs.back() = latest - intoRound;
    for (size_t k = tags.size() - 1; k > 0; --k)
        placed.atUs[k - 1] = placed.atUs[k] - ticksUs(tags[k - 1], tags[k]);
    const int64_t earliest = hasPrevious && previousUs > afterUs ? previousUs : afterUs;
    if (hasPrevious && placed.atUs.front() < previousUs) {
        // Before the message stored before it: the rounds counted since are not the bus's (a
        // reading of the timer held up). After it by the tag difference, the rounds unknown.
        placed.uncertain = true;
        placed.atUs.front() = previousUs + ticksUs(previousTag, tags.front());
        for (size_t k = 1; k < tags.size(); ++k)
            placed.atUs[k] = placed.atUs[k - 1] + ticksUs(tags[k - 1], tags[k]);
        return placed;
    }
    // A round earlier would fit as well: the silence the rounds stand for is not told.
    placed.uncertain = placed.atUs.front() - round_us_ >= earliest;
    return placed;
}

} // namespace trace

#include "shared/trace/timer_rounds.h"

#include "shared/trace/hidden_rounds.h"
#include "shared/trace/poll_schedule.h"

#include <algorithm>

namespace trace {

namespace {

// A wall reading in whole milliseconds lies up to one before the moment it stands for.
constexpr int64_t kWallResolutionUs = 1000;
// Two steps of a batch alike, as a frame's passes repeat them: each tag may stand up to a tick
// after its message began (trace::hiddenRoundsBySteps).
constexpr int64_t kAlikeStepTicks = 2;
// As many rounds as a batch may hide where no reading of the timer bounds them.
constexpr int64_t kUntoldRounds = int64_t(1) << 32;
// The shortest message on the bus with the gap after it, signed for the arithmetic of times.
constexpr int64_t kShortestStepUs = int64_t(kShortestMessageUs);

// The nearest whole number of rounds in `us` (none for a negative time).
int64_t nearestRounds(int64_t us, int64_t roundUs)
{
    if (us <= 0)
        return 0;
    return (us + roundUs / 2) / roundUs;
}

} // namespace

TimerRounds::TimerRounds(uint64_t unitUs, bool mayJump)
    : unit_us_(int64_t(unitUs)), round_us_(int64_t(unitUs) * 65536), may_jump_(mayJump)
{
}

int64_t TimerRounds::ticksUs(uint16_t from, uint16_t to) const
{
    return int64_t(uint16_t(to - from)) * unit_us_;
}

int64_t TimerRounds::ageOf(uint16_t tag) const
{
    return ticksUs(tag, timer_);
}

bool TimerRounds::read(uint16_t timer, qint64 wallBeforeMs, qint64 wallAfterMs, qint64 wallBeforeUs,
                       qint64 wallAfterUs)
{
    previous_timer_ = timer_;
    previous_us_ = now_us_;
    earlier_unread_ = restart_unread_;
    earlier_maybe_ = restart_maybe_;
    if (!restart_unread_) {
        base_timer_ = timer_;
        base_us_ = now_us_;
        base_guessed_ = false;
    }
    jumped_ = false;
    if (!started_) {
        started_ = true;
        timer_ = timer;
        now_us_ = int64_t(timer) * unit_us_;
        previous_timer_ = timer_;
        previous_us_ = now_us_;
        base_timer_ = timer_;
        base_us_ = now_us_;
        base_guessed_ = false;
        wall_origin_us_ = (wallBeforeUs + wallAfterUs) / 2 - now_us_;
        anchor_width_us_ = wallAfterUs - wallBeforeUs;
        wall_before_ms_ = wallBeforeMs;
        wall_after_ms_ = wallAfterMs;
        wall_before_us_ = wallBeforeUs;
        wall_after_us_ = wallAfterUs;
        keepAsSure();
        return true;
    }
    origin_before_reading_us_ = wall_origin_us_;
    anchor_before_reading_us_ = anchor_width_us_;
    const int64_t ticks = ticksUs(timer_, timer);
    // The wall time between the two timer readings lies between these two.
    const int64_t shortest = (wallBeforeMs - wall_after_ms_) * 1000 - kWallResolutionUs;
    const int64_t longest = (wallAfterMs - wall_before_ms_) * 1000 + kWallResolutionUs;
    const int64_t fewest = nearestRounds(shortest - ticks, round_us_);
    const int64_t most = nearestRounds(longest - ticks, round_us_);
    const int64_t middle = ((wallBeforeMs + wallAfterMs) - (wall_before_ms_ + wall_after_ms_)) * 500;
    // Rounds the wall readings do not tell are guessed as few as they allow (a timer that runs on):
    // the batch placed on the guess then stands no later than it came, and the batches that a later
    // reading places truly never stand before it.
    int64_t advance = ticks + (may_jump_ ? nearestRounds(middle - ticks, round_us_) : fewest) * round_us_;
    bool told = fewest == most;
    int64_t untold = most - fewest;
    settled_guess_ = false;
    if (!may_jump_ && !sure_) {
        // The reading before stands on a guess, and so would the step from it: the rounds are told,
        // where the wall readings allow, from the last reading no guess entered.
        const int64_t sinceTicks = ticksUs(sure_timer_, timer);
        const int64_t fewestSince = nearestRounds(
            (wallBeforeMs - sure_after_ms_) * 1000 - kWallResolutionUs - sinceTicks, round_us_);
        const int64_t mostSince =
            nearestRounds((wallAfterMs - sure_before_ms_) * 1000 + kWallResolutionUs - sinceTicks, round_us_);
        told = fewestSince == mostSince;
        untold = mostSince - fewestSince;
        if (told) {
            advance = sure_us_ + sinceTicks + fewestSince * round_us_ - now_us_;
            settled_guess_ = true;
        }
    }
    if (may_jump_) {
        // A timer that was started again moved otherwise than the wall clock allows (a tick
        // either side for the readings' truncation): the count then goes on by the wall
        // clock as it stood against the count at the first reading (a step taken from the
        // reading before would carry that reading's part of a tick, and those would add up
        // over a run of synchronizes). The step is timed when this reading and the one the
        // count last went by the wall clock at lay close enough to their wall readings.
        const int64_t shortestUs = wallBeforeUs - wall_after_us_;
        const int64_t longestUs = wallAfterUs - wall_before_us_;
        const int64_t width = wallAfterUs - wallBeforeUs;
        if (advance < shortestUs - unit_us_ || advance > longestUs + unit_us_) {
            jumped_ = true;
            went_by_wall_ = true;
            restart_unread_ = true; // until a batch brings its synchronize
            jump_timed_ = width + anchor_width_us_ <= 2 * unit_us_;
            anchor_width_us_ = width;
            advance = std::max<int64_t>(0, (wallBeforeUs + wallAfterUs) / 2 - wall_origin_us_ - now_us_);
            told = true;
        } else if (told && !went_by_wall_ && width < anchor_width_us_) {
            // Before the first synchronize, a reading bounded more finely than the first one
            // (made, say, while the thread was held up): the timer ran on in step with the count
            // since, so the clock is set against the count again here, before a synchronize
            // carries the first reading's error into its step. (Not after one: each reading's
            // part of a tick would then add up over a run of synchronizes.)
            wall_origin_us_ = (wallBeforeUs + wallAfterUs) / 2 - (now_us_ + advance);
            anchor_width_us_ = width;
        }
    }
    now_us_ += advance;
    timer_ = timer;
    wall_before_ms_ = wallBeforeMs;
    wall_after_ms_ = wallAfterMs;
    wall_before_us_ = wallBeforeUs;
    wall_after_us_ = wallAfterUs;
    sure_ = may_jump_ || told;
    if (sure_)
        keepAsSure();
    more_rounds_ = told ? 0 : std::max<int64_t>(0, untold);
    return told;
}

void TimerRounds::notRead()
{
    more_rounds_ = kUntoldRounds;
}

void TimerRounds::keepAsSure()
{
    sure_timer_ = timer_;
    sure_us_ = now_us_;
    sure_before_ms_ = wall_before_ms_;
    sure_after_ms_ = wall_after_ms_;
}

void TimerRounds::goByWallAtRestart()
{
    wall_origin_us_ = origin_before_reading_us_;
    const int64_t width = wall_after_us_ - wall_before_us_;
    jump_timed_ = width + anchor_before_reading_us_ <= 2 * unit_us_;
    anchor_width_us_ = width;
    now_us_ = previous_us_ +
              std::max<int64_t>(0, (wall_before_us_ + wall_after_us_) / 2 - wall_origin_us_ - previous_us_);
    jumped_ = true;
    went_by_wall_ = true;
}

void TimerRounds::placeBackFromReading(const std::vector<uint16_t>& tags, size_t from, Placed& placed) const
{
    // As late as the timer allows: the newest as old as the last reading says, no round
    // between two messages. (The reading, not the count, tells the age: a count that went on
    // by the wall clock across a synchronize no longer runs in step with the tags' rounds.)
    placed.atUs.back() = now_us_ - ageOf(tags.back());
    for (size_t k = tags.size() - 1; k > from; --k)
        placed.atUs[k - 1] = placed.atUs[k] - ticksUs(tags[k - 1], tags[k]);
}

void TimerRounds::placeForwardFrom(const std::vector<uint16_t>& tags, size_t from, size_t to, uint16_t timer,
                                   int64_t atUs, Placed& placed) const
{
    if (from >= to)
        return;
    int64_t step = ticksUs(timer, tags[from]);
    if (step > round_us_ - kLateCompletionUs)
        step -= round_us_;
    placed.atUs[from] = atUs + step;
    for (size_t k = from + 1; k < to; ++k)
        placed.atUs[k] = placed.atUs[k - 1] + ticksUs(tags[k - 1], tags[k]);
}

TimerRounds::Placed TimerRounds::place(const std::vector<uint16_t>& tags, const std::vector<bool>& movedTimer,
                                       int64_t afterUs, int64_t storedByUs, bool hasPrevious, int64_t previousUs,
                                       uint16_t previousTag, bool laterRestart, bool afterLoss)
{
    Placed placed;
    placed.atUs.resize(tags.size());
    if (tags.empty())
        return placed;
    std::vector<size_t> syncs;
    for (size_t k = 0; k < movedTimer.size() && k < tags.size(); ++k)
        if (movedTimer[k])
            syncs.push_back(k);
    // More synchronizes than the readings found restarts (one each at most): one of them
    // started the timer again unseen since the reading before.
    if (!jumped_ && syncs.size() > (earlier_unread_ ? 1u : 0u)) {
        // Bounds taken on the count move with it.
        const int64_t counted = now_us_;
        goByWallAtRestart();
        storedByUs += now_us_ - counted;
    }
    if (!syncs.empty() || restart_unread_)
        return placeAcrossSyncs(tags, syncs, afterUs, storedByUs, hasPrevious, previousUs, laterRestart, afterLoss);
    placeBackFromReading(tags, 0, placed);
    const int64_t earliest = hasPrevious && previousUs > afterUs ? previousUs : afterUs;
    if (hasPrevious && placed.atUs.front() < previousUs) {
        // Before the message stored before it: the rounds counted since are not the bus's (a
        // reading of the timer held up). After it by the tag difference, the rounds unknown.
        placed.uncertain = true;
        placed.atUs.front() = previousUs + ticksUs(previousTag, tags.front());
        for (size_t k = 1; k < tags.size(); ++k)
            placed.atUs[k] = placed.atUs[k - 1] + ticksUs(tags[k - 1], tags[k]);
        markStepsThatMayHide(tags, placed);
        return placed;
    }
    // A round earlier would fit as well: the silence the rounds stand for is not told.
    placed.uncertain = placed.atUs.front() - round_us_ >= earliest;
    if (placed.uncertain)
        spreadHiddenRounds(tags, earliest, placed);
    return placed;
}

void TimerRounds::spreadHiddenRounds(const std::vector<uint16_t>& tags, int64_t earliestUs, Placed& placed) const
{
    // Placed back from the reading, every round the steps hide stands before the batch's first
    // message: a frame slower than the round, read after a hold, would have its earlier passes
    // stand a round later for each pass after them, its first message too (the trace's first then
    // dates every later record so many rounds early). The rounds go to the steps that most likely
    // hide them, the one after the newest message too (the bus may have been silent for more than
    // a round before the reading), and each message after a step that may hide one is marked, so
    // that no step a round short or long passes for the bus's (the caller marks the batch's first,
    // and the message after the batch).
    const size_t count = tags.size();
    const int64_t rounds = (placed.atUs.front() - earliestUs) / round_us_;
    std::vector<int64_t> steps(count + 1);
    steps[0] = placed.atUs.front() - rounds * round_us_ - earliestUs;
    for (size_t k = 1; k < count; ++k)
        steps[k] = placed.atUs[k] - placed.atUs[k - 1];
    steps[count] = ageOf(tags.back());
    const HiddenRounds hidden = hiddenRoundsBySteps(steps, rounds, rounds + more_rounds_, kAlikeStepTicks * unit_us_,
                                                    round_us_);
    placed.untimed.assign(count, false);
    int64_t at = earliestUs;
    for (size_t k = 0; k < count; ++k) {
        at += steps[k] + hidden.given[k] * round_us_;
        placed.atUs[k] = at;
        placed.untimed[k] = hidden.mayHide[k];
    }
}

void TimerRounds::markStepsThatMayHide(const std::vector<uint16_t>& tags, Placed& placed) const
{
    // The count does not tell how many rounds the batch's steps hide, only the readings how many
    // more than it says they may: the steps that may hide some of those are marked.
    const size_t count = tags.size();
    std::vector<int64_t> steps(count + 1, 0);
    for (size_t k = 1; k < count; ++k)
        steps[k] = placed.atUs[k] - placed.atUs[k - 1];
    steps[count] = ageOf(tags.back());
    const HiddenRounds hidden = hiddenRoundsBySteps(steps, 0, more_rounds_, kAlikeStepTicks * unit_us_, round_us_);
    placed.untimed.assign(count, false);
    for (size_t k = 1; k < count; ++k)
        placed.untimed[k] = hidden.mayHide[k];
}

bool TimerRounds::tailOutsideTheBatch(const std::vector<uint16_t>& tags, size_t last, int64_t afterUs,
                                      int64_t storedByUs, int64_t earliestUs, bool laterRestart, Placed& placed)
{
    // The newest message was stored, so had ended, by the time the writer's position was
    // taken: it began a shortest message before at the latest (a tick more for the truncated
    // readings). Both that bound and the reading stand on the same count, so an error of the
    // count against the wall clock does not enter. The tail's first message came after the
    // writer's position at the check before.
    const size_t count = tags.size();
    const int64_t latest = storedByUs - int64_t(kCommandWordUs) + unit_us_;
    // A timer that ran on from the synchronize has counted at least to the newest message's
    // tag; one started again since reads less (then the ages above wrapped round, and the
    // batch may span enough for that to fit between its bounds).
    const bool timerRanOn = ageOf(tags[last]) >= ticksUs(tags[last], tags[count - 1]);
    const bool fits = timerRanOn && placed.atUs[last] >= afterUs && placed.atUs[count - 1] <= latest;
    if (fits && !laterRestart)
        return false;
    // As early as the bounds allow: the messages that follow on this timer, placed from the
    // guess, then never overtake the restart still to come, which a reading will place truly.
    const int64_t shift = placed.atUs[last] - earliestUs;
    for (size_t k = last; k < count; ++k)
        placed.atUs[k] -= shift;
    placed.untimed[last] = true;
    // The messages up to that restart run on from the guess.
    restart_unread_ = true;
    restart_maybe_ = fits;
    base_timer_ = tags[count - 1];
    base_us_ = placed.atUs[count - 1];
    base_guessed_ = true;
    return true;
}

TimerRounds::Placed TimerRounds::placeAcrossSyncs(const std::vector<uint16_t>& tags, const std::vector<size_t>& syncs,
                                                  int64_t afterUs, int64_t storedByUs, bool hasPrevious,
                                                  int64_t previousUs, bool laterRestart, bool afterLoss)
{
    Placed placed;
    const size_t count = tags.size();
    placed.atUs.resize(count);
    placed.untimed.assign(count, false);
    const int64_t earliest = hasPrevious && previousUs > afterUs ? previousUs : afterUs;
    // The last reading before the restart that the batch's first synchronize (or, with none
    // read, the one still to come) brought.
    const uint16_t beforeRestartTimer = base_timer_;
    const int64_t beforeRestartUs = base_us_;
    if (syncs.empty()) {
        if (jumped_) {
            // The restart this reading found is not in the stack yet: every message read came
            // before it, on the timer as the last reading before the restart found it.
            placeForwardFrom(tags, 0, count, beforeRestartTimer, beforeRestartUs, placed);
            const bool untold =
                placed.atUs[0] < earliest - kLateCompletionUs || placed.atUs[count - 1] + round_us_ <= now_us_;
            placed.untimed.assign(count, untold);
        } else {
            // A restart an earlier reading found never came with its synchronize (lost, or
            // stored as failed): these messages ran on the timer as this reading found it, where
            // the restart fell is not told.
            placeBackFromReading(tags, 0, placed);
            placed.untimed[0] = true;
            restart_unread_ = false;
            restart_maybe_ = false;
        }
        return placed;
    }
    // From the last synchronize on: on the timer as this reading found it, unless this reading
    // found the timer started again by a synchronize still to come, while the batch's one
    // synchronize brought the restart the reading before found: on that reading's timer then.
    // (Where the reading before may have found none, a restart this reading found came after it:
    // from the batch's synchronize, timed by this reading.)
    const size_t first = syncs.front();
    const size_t last = syncs.back();
    const bool tailBeforeRestart = earlier_unread_ && !earlier_maybe_ && jumped_ && syncs.size() == 1;
    // The restart the batch's first synchronize settles came after a guess, not a reading.
    const bool afterGuess = earlier_unread_ && base_guessed_;
    bool tailGuessed = false;
    if (tailBeforeRestart) {
        placeForwardFrom(tags, last, count, previous_timer_, previous_us_, placed);
        base_timer_ = previous_timer_;
        base_us_ = previous_us_;
        base_guessed_ = false;
    } else {
        placeBackFromReading(tags, last, placed);
        restart_unread_ = false;
        restart_maybe_ = false;
        tailGuessed = tailOutsideTheBatch(tags, last, afterUs, storedByUs,
                                          hasPrevious ? std::max(afterUs, previousUs + kShortestStepUs) : afterUs,
                                          laterRestart, placed);
    }
    // A round earlier would fit as well, or the wall clock did not bound the step finely:
    // where the timer began again is not told.
    if (placed.atUs[last] - round_us_ >= earliest || ((jumped_ || earlier_unread_) && !jump_timed_) ||
        (afterGuess && first == last))
        placed.untimed[last] = true;
    // The segments between the first and the last synchronize: each one's length is told by
    // its tags, the gap before its synchronize is not.
    int64_t lengths = 0;
    for (size_t j = 0; j + 1 < syncs.size(); ++j)
        lengths += ticksUs(tags[syncs[j]], tags[syncs[j + 1] - 1]);
    // Before the first synchronize: on the timer as the last reading before its restart found
    // it, after that reading (or begun just before it and stored when it ended).
    bool firstUntold = false;
    if (first > 0 && afterLoss) {
        // Messages may be missing before them, and with them the synchronizes that started the
        // timer these ran on: the reading before tells nothing. They begin as early as they may,
        // so that the shared gaps after them place no message later than it came.
        placed.atUs[0] = earliest;
        for (size_t k = 1; k < first; ++k)
            placed.atUs[k] = placed.atUs[k - 1] + ticksUs(tags[k - 1], tags[k]);
        for (size_t k = 0; k < first; ++k)
            placed.untimed[k] = true;
    } else if (first > 0) {
        placeForwardFrom(tags, 0, first, beforeRestartTimer, beforeRestartUs, placed);
        // A round later would fit as well before the segments that follow, or it does not
        // fit after the one before: the rounds are not told.
        const int64_t latestEnd = placed.atUs[last] - lengths;
        firstUntold =
            placed.atUs[0] < earliest - kLateCompletionUs || placed.atUs[first - 1] + round_us_ < latestEnd;
        for (size_t k = 0; k < first; ++k)
            placed.untimed[k] = firstUntold; // a step between them may hide rounds too
    }
    // Between the first and the last synchronize the gaps share what is left evenly.
    if (syncs.size() >= 2) {
        const int64_t from = first > 0 ? placed.atUs[first - 1] : earliest;
        const int64_t gaps = int64_t(syncs.size());
        const int64_t unexplained = placed.atUs[last] - from - lengths;
        const int64_t gap = std::max(kShortestStepUs, unexplained / gaps);
        // Time enough left for a round, or none told before them: a step within a segment
        // may hide rounds as well.
        const bool roundsHide = unexplained >= round_us_ || firstUntold;
        placed.untimed[last] = true; // the gap before it is shared out too
        int64_t at = from;
        for (size_t j = 0; j + 1 < syncs.size(); ++j) {
            at += gap;
            placed.atUs[syncs[j]] = at;
            placed.untimed[syncs[j]] = true;
            for (size_t k = syncs[j] + 1; k < syncs[j + 1]; ++k) {
                placed.atUs[k] = placed.atUs[k - 1] + ticksUs(tags[k - 1], tags[k]);
                placed.untimed[k] = roundsHide;
            }
            at = placed.atUs[syncs[j + 1] - 1];
        }
    }
    // A guessed tail begins after the message before it in the batch, all of it together: the
    // messages that follow on its timer are placed from where it stands.
    if (tailGuessed && last > 0 && placed.atUs[last] < placed.atUs[last - 1] + kShortestStepUs) {
        const int64_t shift = placed.atUs[last - 1] + kShortestStepUs - placed.atUs[last];
        for (size_t k = last; k < count; ++k)
            placed.atUs[k] += shift;
        base_us_ += shift;
    }
    // Never before the message stored before, never a step back within the batch: where the
    // guesses above overlap, the later message is marked.
    int64_t floor = hasPrevious ? previousUs : placed.atUs[0];
    for (size_t k = 0; k < tags.size(); ++k) {
        if (placed.atUs[k] < floor) {
            placed.atUs[k] = floor;
            placed.untimed[k] = true;
        }
        floor = placed.atUs[k];
    }
    return placed;
}

} // namespace trace

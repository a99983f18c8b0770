#include "shared/trace/controller_pass_finder.h"

#include "shared/trace/poll_schedule.h"

#include <algorithm>
#include <cmath>

namespace trace {

namespace {

constexpr int64_t kTimerTicks = 65536;
// The frame's first message begins with the start command, on some adapters a few
// microseconds after it: pass 0 began then.
constexpr int64_t kStartSlackUs = 4;
// The shortest message on the bus with the gap after it, signed for the arithmetic of times.
constexpr int64_t kShortestStepUs = int64_t(kShortestMessageUs);
// More than the longest message, a transfer between two terminals of 32 words retried twice
// on no answer.
constexpr int64_t kLongestMessageUs = 3000;
// The longest gap a frame's message can be given: the least time from its start to the next
// message's.
constexpr int64_t kLongestGapUs = 65535;

int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

namespace {

// A pass lasts at most its messages at their longest, each but the last followed by the next
// after its gap or its length and 4 us, whichever is more (a gap not known as long as a gap
// can be); passes begin a period apart, or a pass's length and 4 us.
int64_t longestInterval(uint32_t entries, int64_t periodUs, const std::vector<uint16_t>& gapsUs)
{
    const bool known = gapsUs.size() == entries;
    int64_t pass = kLongestMessageUs;
    for (uint32_t m = 0; m + 1 < entries; ++m)
        pass += std::max<int64_t>(known ? gapsUs[m] : kLongestGapUs, kLongestMessageUs);
    return std::max(periodUs, pass + kShortestStepUs);
}

} // namespace

ControllerPassFinder::ControllerPassFinder(uint32_t entries, int64_t unitUs, int64_t periodUs,
                                           const std::vector<uint16_t>& gapsUs)
    : entries_(std::max<uint32_t>(1, entries)),
      unit_us_(std::max<int64_t>(1, unitUs)),
      round_us_(unit_us_ * kTimerTicks),
      period_us_(std::max(periodUs, int64_t(entries_) * kShortestStepUs)),
      longest_interval_us_(longestInterval(entries_, period_us_, gapsUs)),
      rounds_(uint64_t(unit_us_)),
      schedule_(period_us_, {0, kStartSlackUs}),
      seen_{0, {0, kStartSlackUs}}
{
    // However seldom a look finds a pass whole, the passes counted where the interval is not
    // told are the fewest that bound allows, never none; and a frame that cannot outlast its
    // period keeps it.
    schedule_.atMost(double(longest_interval_us_));
}

uint64_t ControllerPassFinder::writtenAtMostAfter(int64_t us) const
{
    const int64_t passes =
        floorDiv(std::max<int64_t>(0, now_us_ + us - seen_.start.lo), int64_t(schedule_.shortest()));
    return (seen_.pass + uint64_t(passes) + 1) * entries_;
}

bool ControllerPassFinder::passesToldOver(int64_t us) const
{
    // Passes taken to keep the period only because no look showed otherwise may outlast it: a
    // frame longer than its period runs its passes back to back, however seldom a look sees one.
    const double longest = schedule_.longestShown();
    return !std::isinf(longest) && double(us) / schedule_.shortest() - double(us) / longest < 1.0;
}

bool ControllerPassFinder::countTimer(const TimerReading& reading)
{
    // A reading held up between its wall readings so long that the rounds since the last one
    // are not told is left out: the rounds to the next one are counted from the last one
    // counted (a guess from it would put every later time a round out).
    if ((reading.wallAfterMs - reading.wallBeforeMs) * 1000 >= round_us_ / 2)
        return false;
    // The controller's timer only starts again with the controller: the finer wall readings
    // the count would take across a synchronize are not needed.
    TimerRounds counted = rounds_;
    if (!counted.read(reading.timer, reading.wallBeforeMs, reading.wallAfterMs, reading.wallBeforeMs * 1000,
                      reading.wallAfterMs * 1000) &&
        started_)
        return false;
    rounds_ = counted;
    if (!started_) {
        // The first reading: the rounds since the start from the wall clock, which began
        // about when the controller did.
        started_ = true;
        const int64_t sinceStartUs = (reading.wallBeforeMs + reading.wallAfterMs) * 500;
        const int64_t timerUs = int64_t(reading.timer) * unit_us_;
        first_rounds_ = floorDiv(sinceStartUs - timerUs + round_us_ / 2, round_us_);
        if (start_window_us_ >= 0) {
            // The start came in its window after the clock's zero, so the time since lies
            // between the wall readings, less the window at the least (readings in whole
            // milliseconds, the zero and the window's end too): the rounds are those that put the
            // timer there. Where more than one count does, the fewest (no pass made up), unsure.
            const int64_t leastUs = reading.wallBeforeMs * 1000 - start_window_us_ - 2000 - unit_us_;
            const int64_t mostUs = reading.wallAfterMs * 1000 + 1000;
            const int64_t fewest = floorDiv(leastUs - timerUs + round_us_ - 1, round_us_);
            const int64_t most = floorDiv(mostUs - timerUs, round_us_);
            if (fewest <= most)
                first_rounds_ = std::max<int64_t>(0, fewest);
            start_unsure_ = fewest != most;
        }
    }
    now_us_ = rounds_.nowUs() + first_rounds_ * round_us_;
    timer_ = reading.timer;
    return true;
}

ControllerPassFinder::Window ControllerPassFinder::tagWindow(uint16_t tag, int64_t rounds) const
{
    const int64_t tick = now_us_ / unit_us_ - int64_t(uint16_t(timer_ - tag)) - rounds * kTimerTicks;
    return {tick * unit_us_, tick * unit_us_ + unit_us_};
}

bool ControllerPassFinder::sameAsLast(const Sighting& sighting) const
{
    return started_ && sighting.first.state == Sighting::State::complete && last_complete_ &&
           sighting.first.tag == last_first_tag_ && sighting.next == last_next_;
}

ControllerPassFinder::Reading ControllerPassFinder::readingOf(const Sighting& sighting) const
{
    using State = Sighting::State;
    const uint32_t n = entries_;
    if (sighting.first.state == State::complete)
        return Reading::newest;
    // Entry 0 is being rewritten by the pass begun: the adapter shows its words as the pass
    // before wrote them, or as this one begins to. The last entry, of the pass before, began
    // after that pass's start (its offset less than half a round) and before this one's (by
    // the period less its offset, or its own length and 4 us).
    if (n > 1 && sighting.last.state == State::complete) {
        const int64_t lastToFirst = int64_t(uint16_t(sighting.first.tag - sighting.last.tag)) * unit_us_;
        const int64_t lastOffset = (round_us_ - lastToFirst) % round_us_;
        const bool fresh = lastToFirst >= kShortestStepUs - unit_us_ &&
                           lastToFirst <= std::max(period_us_, kLongestMessageUs) + unit_us_;
        const bool stale = lastOffset >= int64_t(n - 1) * kShortestStepUs - unit_us_ && lastOffset < round_us_ / 2;
        if (fresh != stale)
            return fresh ? Reading::newest : Reading::passBefore;
    }
    // Else the tag's age: the pass begun wrote it less than the longest message ago, the pass
    // before an interval or more ago (told while that stays within a round).
    const double longest = schedule_.longest();
    if (std::isinf(longest) || longest + double(kLongestMessageUs) >= double(round_us_))
        return Reading::begun;
    const int64_t age = int64_t(uint16_t(timer_ - sighting.first.tag)) * unit_us_;
    if (double(age + unit_us_) < schedule_.shortest())
        return Reading::newest;
    if (age >= kLongestMessageUs + unit_us_)
        return Reading::passBefore;
    return Reading::begun;
}

void ControllerPassFinder::learnSpacing(const Sighting& sighting, Reading reading, int64_t lookStartUs,
                                        bool passWritten)
{
    using State = Sighting::State;
    const uint32_t n = entries_;
    const uint32_t next = sighting.next;
    const int64_t halfRound = round_us_ / 2;
    // Between two tags the steps are told within a tick either way.
    const auto within = [this](int64_t us) { return Window{us - unit_us_, us + unit_us_}; };
    const auto step = [this](uint16_t from, uint16_t to) { return int64_t(uint16_t(to - from)) * unit_us_; };
    if (sighting.first.state == State::complete && sighting.run == Sighting::Run::running) {
        // The newest pass: the next had not begun when the look began (its first entry would
        // be on the bus), so the interval of a controller still running is longer than the
        // newest start's age then.
        schedule_.atLeast(double(lookStartUs - tagWindow(sighting.first.tag, 0).hi));
    }
    if (n == 1)
        return;
    // An entry on the bus shows words written a pass before only once a whole pass was: in
    // the first pass it shows none.
    const auto shown = [passWritten](const Sighting::Entry& entry) {
        return entry.state == State::complete || (entry.state == State::inProgress && passWritten);
    };
    const Sighting::Entry& newest = sighting.newest;
    const Sighting::Entry& oldest = sighting.oldest;
    if (newest.state == State::complete && shown(oldest)) {
        // The stack holds the last messages written: the next one, rewriting the oldest, began
        // an interval after it and after the newest by the shortest message at least. While it
        // is on the bus, the oldest shows its words as written before or as it begins to:
        // which of the two is told by the tags (at entry 0 by the reading), and as written
        // before, the rewrite began less than the oldest's age ago.
        const int64_t span = step(oldest.tag, newest.tag);
        const int64_t ahead = step(newest.tag, oldest.tag);
        bool before = oldest.state == State::complete;
        bool begun = false;
        if (!before && next == 0) {
            before = reading == Reading::passBefore;
            begun = reading == Reading::newest;
        } else if (!before) {
            const bool asBefore = span < halfRound && span + unit_us_ >= kShortestStepUs;
            const bool asBegun = ahead < halfRound && ahead + unit_us_ >= kShortestStepUs;
            before = asBefore && !asBegun;
        }
        if (before && span < halfRound) {
            schedule_.atLeast(double(span - unit_us_ + kShortestStepUs));
            if (next == 0)
                learnLastOffset(within(span)); // the newest and the oldest of one pass
            if (oldest.state == State::inProgress) {
                const int64_t age = now_us_ + unit_us_ - tagWindow(oldest.tag, 0).lo;
                if (age < halfRound)
                    schedule_.atMost(double(age));
            }
        } else if (begun) {
            learnTailStep(within(ahead)); // entry 0 shows the pass begun after the last entry
        }
    }
    if (next == 0 || sighting.first.state != State::complete)
        return;
    // The newest pass's start after the pass before's last entry, or (on the bus, shown as
    // this pass begins to write it) the last entry's offset.
    const int64_t lastToFirst = step(sighting.last.tag, sighting.first.tag);
    const int64_t firstToLast = step(sighting.first.tag, sighting.last.tag);
    if (sighting.last.state == State::complete && lastToFirst < halfRound) {
        learnTailStep(within(lastToFirst));
    } else if (next == n - 1 && sighting.last.state == State::inProgress && passWritten) {
        const bool fresh = firstToLast < halfRound && firstToLast + unit_us_ >= int64_t(n - 1) * kShortestStepUs;
        const bool stale = lastToFirst < halfRound && lastToFirst + unit_us_ >= kShortestStepUs;
        if (fresh && !stale)
            learnLastOffset(within(firstToLast));
        else if (stale && !fresh)
            learnTailStep(within(lastToFirst));
    }
}

void ControllerPassFinder::learnFromMessageOnTheBus(const Sighting& sighting)
{
    // The newest pass began less than an interval before the look, and the tag entry 0 shows
    // while its first message is on the bus is that pass's start or the one before's: less
    // than two intervals before the look began (a tag is never younger than it reads, less a
    // tick). A tag older than two periods thus shows that passes outlast the period (one long
    // message, or passes of uneven length, which a look seldom finds between two), and half
    // its age bounds the interval. A tag written after the look began (a read held up) tells
    // nothing.
    const auto sinceTag = uint16_t(sighting.after.timer - sighting.first.tag);
    const auto look = uint16_t(sighting.after.timer - sighting.before.timer);
    if (sinceTag < look)
        return;
    const int64_t age = int64_t(sinceTag - look) * unit_us_;
    if (age > 2 * period_us_ + unit_us_)
        schedule_.atLeast(double(age - unit_us_) / 2);
}

bool ControllerPassFinder::sameShape(bool& known, Window& seen, Window now)
{
    // Frames run as loaded: the same every pass. One seen otherwise (a message retried, say)
    // leaves the step unknown.
    if (known && (now.lo > seen.hi || now.hi < seen.lo)) {
        known = false;
        return false;
    }
    seen = known ? Window{std::max(now.lo, seen.lo), std::min(now.hi, seen.hi)} : now;
    known = true;
    return true;
}

void ControllerPassFinder::learnLastOffset(Window offset)
{
    // Each entry before the last at least as far as the shortest message.
    offset.lo = std::max(offset.lo, int64_t(entries_ - 1) * kShortestStepUs);
    if (offset.lo > offset.hi || !sameShape(last_offset_known_, last_offset_, offset))
        return;
    // The last message and the 4 us after it at least follow.
    schedule_.atLeast(double(last_offset_.lo + kShortestStepUs));
    if (tail_step_known_) {
        schedule_.atLeast(double(last_offset_.lo + tail_step_.lo));
        schedule_.atMost(double(last_offset_.hi + tail_step_.hi));
    }
}

void ControllerPassFinder::learnTailStep(Window step)
{
    // The last message and the 4 us after it at least.
    step.lo = std::max(step.lo, kShortestStepUs);
    if (step.lo > step.hi || !sameShape(tail_step_known_, tail_step_, step))
        return;
    schedule_.atLeast(double(tail_step_.lo + int64_t(entries_ - 1) * kShortestStepUs));
    if (last_offset_known_) {
        schedule_.atLeast(double(last_offset_.lo + tail_step_.lo));
        schedule_.atMost(double(last_offset_.hi + tail_step_.hi));
    }
}

ControllerPassFinder::Found ControllerPassFinder::find(const Sighting& sighting, uint64_t known, bool mayLookAgain)
{
    Found found = findPass(sighting, known, mayLookAgain);
    // Every time on the count may be a round out: the first finding tells so.
    if (start_unsure_ && !found.lookAgain) {
        found.sure = false;
        start_unsure_ = false;
    }
    return found;
}

ControllerPassFinder::Found ControllerPassFinder::findPass(const Sighting& sighting, uint64_t known,
                                                           bool mayLookAgain)
{
    const uint32_t n = entries_;
    const bool same = sameAsLast(sighting);
    // Either timer reading left out: the look tells nothing; another is taken, or after the
    // last the messages known stay the last known until the next poll looks again.
    if (!countTimer(sighting.before))
        return {known, true, mayLookAgain};
    const int64_t lookStartUs = now_us_;
    if (!countTimer(sighting.after))
        return {known, true, mayLookAgain};
    // The pointer read twice the same may still hide a whole pass written between the two
    // readings: not when the look lasted less than a pass can. (A lap the pointer makes in less,
    // from the end of one message to the end of the one before it a pass later, the reader
    // tells by the entry before the pointer and does not hand in.)
    const bool unlapped = now_us_ - lookStartUs + unit_us_ < int64_t(schedule_.shortest()) + kShortestStepUs;
    if (!unlapped && mayLookAgain)
        return {known, false, true};
    last_complete_ = sighting.first.state == Sighting::State::complete;
    last_first_tag_ = sighting.first.tag;
    last_next_ = sighting.next;

    using State = Sighting::State;
    if (sighting.first.state == State::empty) // the frame's first message has not begun
        return {known, sighting.next == 0 && known == 0, false};
    if (sighting.first.state == State::inProgress && sighting.next != 0)
        return {known, false, false}; // entry 0 rewritten while the writer stands after it: not this frame
    // The last entry never written since the frame was loaded: no pass has ended, and the
    // message on the bus is the first pass's, however long the look took (its tag, of a pass
    // before that never was, tells nothing).
    if (n > 1 && sighting.first.state == State::inProgress && sighting.last.state == State::empty)
        return {known, known == 0, false};
    if (same && sighting.run == Sighting::Run::stopped)
        return {known, true, false}; // stopped: the same pass as the look before

    if (sighting.first.state == State::inProgress)
        learnFromMessageOnTheBus(sighting);
    // A look that may have lapped shows nothing of the interval, and while neither a look nor
    // the frame's own bound shows that passes cannot outlast the period, numbered on it they
    // would be the most that fit, not the fewest.
    if (!unlapped && schedule_.fitsPeriod() && schedule_.longestShown() > double(period_us_))
        return fewestSinceLastLook(sighting, known);

    // The pass looked for: the one entry 0's tag began, or, while the next pass's first
    // message is on the bus, the one before it, or, neither told, the pass begun.
    const Reading reading = readingOf(sighting);
    if (unlapped)
        learnSpacing(sighting, reading, lookStartUs, known >= n || sighting.last.state == State::complete);
    const bool begun = reading == Reading::begun;
    uint64_t after = sighting.next == 0 ? n : sighting.next; // written in the pass looked for
    if (sighting.first.state == State::inProgress)
        after = reading == Reading::passBefore ? n : 0;
    const int64_t lowest = passesAtLeast(known, after);
    const auto windowAt = [&](int64_t roundsBack) {
        if (begun) { // less than an interval before the timer's reading, after the last entry's message
            const double longest = schedule_.longest();
            const int64_t most = std::isinf(longest) ? now_us_ - seen_.start.lo : int64_t(longest);
            Window start{now_us_ - most, now_us_ + unit_us_};
            if (n > 1 && sighting.last.state == State::complete && !std::isinf(longest) &&
                longest + double(kLongestMessageUs) < double(round_us_))
                start.lo = std::max(start.lo, tagWindow(sighting.last.tag, 0).lo + kShortestStepUs);
            return start;
        }
        return tagWindow(sighting.first.tag, roundsBack);
    };
    const auto settle = [&](const Seen& now, bool sure, int64_t madeUp = 0, bool fromStart = false) {
        seen_ = now;
        return Found{now.pass * n + after, sure, false, uint64_t(madeUp) * n, fromStart && sure};
    };
    // Kept to be counted again as the interval is learnt: a start the tag tells, on a count
    // of the timer that holds.
    const bool keep = !begun && unlapped;

    for (int tries = 0; tries < 2; ++tries) {
        // The youngest time the tag may stand for that the schedule allows.
        for (int64_t back = 0; !(begun && back > 0); ++back) {
            const Window start = windowAt(back);
            if (start.hi < seen_.start.lo)
                break;
            if (schedule_.passesAt(start, lowest).empty())
                continue;
            const ControllerPassSchedule::Placed placed = schedule_.place(start, lowest, keep);
            if (placed.pass < 0)
                continue;
            // Sure where the count from pass 0 or from the look before is told: the messages
            // lost since are then known.
            return settle({uint64_t(placed.pass), start},
                          (placed.told || placed.followsTold) && unlapped, placed.madeUp, placed.told);
        }
        // No pass of the period begins there: the passes outlast it (or one was held up, which
        // the starts that follow show).
        if (!schedule_.fitsPeriod())
            break;
        schedule_.atLeast(double(period_us_ + 1));
    }
    // Passes not evenly spaced: a guess from the interval, and counted again from there.
    const Window start = windowAt(0);
    const int64_t passes = std::llround(double((start.lo + start.hi) / 2 - (seen_.start.lo + seen_.start.hi) / 2) /
                                        double(intervalUs()));
    const Seen now{uint64_t(std::max<int64_t>(lowest, int64_t(seen_.pass) + std::max<int64_t>(0, passes))), start};
    if (!begun)
        schedule_.restartAt(int64_t(now.pass), start);
    return settle(now, false);
}

int64_t ControllerPassFinder::passesAtLeast(uint64_t known, uint64_t after) const
{
    return int64_t(known > after ? (known - after + entries_ - 1) / entries_ : 0);
}

ControllerPassFinder::Found ControllerPassFinder::fewestSinceLastLook(const Sighting& sighting, uint64_t known)
{
    const uint32_t n = entries_;
    // Written in the pass entry 0's tag began: up to the pointer, or all of it while the pass
    // after it is on the bus; the message on the bus at entry 0 is of a pass not yet counted.
    uint64_t after = sighting.next == 0 ? n : sighting.next;
    if (sighting.first.state == Sighting::State::inProgress)
        after = 0;
    // The passes counted from the oldest time the tag may stand for since the newest start the
    // last look found (that start itself included): a stopped controller's last pass may have
    // begun rounds of the timer before the look.
    int64_t back = 0;
    while (tagWindow(sighting.first.tag, back + 1).hi >= seen_.start.lo)
        ++back;
    const Window oldest = tagWindow(sighting.first.tag, back);
    const double longest = std::min(schedule_.longestShown(), double(longest_interval_us_));
    int64_t passes = 0;
    if (oldest.lo > seen_.start.hi)
        passes = std::max<int64_t>(1, int64_t(std::ceil(double(oldest.lo - seen_.start.hi) / longest)));
    const int64_t lowest = passesAtLeast(known, after);
    // The pass stands where the tag most likely puts it, as any pass found: the youngest time
    // it may stand for (the newest pass of a running controller began less than an interval
    // before the look).
    const Seen now{uint64_t(std::max<int64_t>(lowest, int64_t(seen_.pass) + passes)), tagWindow(sighting.first.tag, 0)};
    seen_ = now;
    return {now.pass * n + after, false, false, 0, false};
}

} // namespace trace

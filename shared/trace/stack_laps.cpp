#include "shared/trace/stack_laps.h"

#include "framework/core/device_cash.h"
#include "framework/core/status_latches.h"
#include "shared/trace/poll_schedule.h"

namespace trace {

namespace {

// Older readings than this are of no use: every poll that reads the stack moves on.
constexpr size_t kKeptReadings = 64;

} // namespace

StackLaps::StackLaps(int handle, uint16_t wentRoundBit, bool bitOnlyFromTheStack, uint32_t stackSize,
                     DeviceCash* cash, std::function<int64_t()> nowUs)
    : latches_(std::make_unique<mko::core::StatusLatchReader>(handle, wentRoundBit)),
      bit_(wentRoundBit),
      bit_only_from_the_stack_(bitOnlyFromTheStack),
      size_(stackSize),
      cash_(cash),
      now_us_(std::move(nowUs))
{
}

StackLaps::~StackLaps() = default;

void StackLaps::readLatch()
{
    Event e;
    e.latch = true;
    e.beforeUs = now_us_();
    if (cash_ != nullptr && cash_->is_active())
        cash_->refresh(6);
    int error = 0;
    const uint16_t bits = latches_->take(bit_, error);
    e.afterUs = now_us_();
    // A failed reading took nothing: the next one covers its time as well.
    if (error != 0)
        return;
    e.passed = (bits & bit_) != 0;
    e.id = next_id_++;
    events_.push_back(e);
    if (events_.size() > kKeptReadings)
        events_.pop_front();
}

uint64_t StackLaps::notePosition(uint32_t position, int64_t beforeUs, int64_t afterUs)
{
    Event e;
    e.position = position;
    e.beforeUs = beforeUs;
    e.afterUs = afterUs;
    e.id = next_id_++;
    events_.push_back(e);
    if (events_.size() > kKeptReadings)
        events_.pop_front();
    return e.id;
}

uint64_t StackLaps::lastLatchReading() const
{
    for (auto e = events_.rbegin(); e != events_.rend(); ++e)
        if (e->latch)
            return e->id;
    return 0;
}

void StackLaps::forgetBefore(uint64_t id)
{
    // The latch reading before the position stays: it begins the span of the next one.
    const Event* position = find(id);
    if (position == nullptr)
        return;
    const Event* keep = position;
    for (const Event& e : events_)
        if (e.latch && e.id < id)
            keep = &e;
    const uint64_t first = keep->id;
    while (!events_.empty() && events_.front().id < first)
        events_.pop_front();
}

const StackLaps::Event* StackLaps::find(uint64_t id) const
{
    for (const Event& e : events_)
        if (e.id == id)
            return &e;
    return nullptr;
}

const StackLaps::Event* StackLaps::lastBefore(const Event& before, bool latch) const
{
    const Event* found = nullptr;
    for (const Event& e : events_) {
        if (e.id >= before.id)
            break;
        if (e.latch == latch)
            found = &e;
    }
    return found;
}

const StackLaps::Event* StackLaps::latchBefore(const Event& latch) const
{
    return lastBefore(latch, true);
}

const StackLaps::Event* StackLaps::positionAfter(const Event& after) const
{
    for (const Event& e : events_)
        if (e.id > after.id && !e.latch)
            return &e;
    return nullptr;
}

const StackLaps::Event* StackLaps::positionBefore(const Event& before) const
{
    return lastBefore(before, false);
}

bool StackLaps::passFitsBefore(uint32_t position, int64_t spanUs) const
{
    // After the pass it wrote the entries before `position`, each a message apart (one spared).
    return position <= 1 || spanUs >= int64_t(position - 1) * int64_t(kShortestMessageUs);
}

bool StackLaps::passFitsAfter(uint32_t position, int64_t spanUs) const
{
    // The entry it writes may be just ending; every later one up to the end takes a message
    // (one spared).
    const uint32_t toTheEnd = size_ - position;
    return toTheEnd <= 2 || spanUs >= int64_t(toTheEnd - 2) * int64_t(kShortestMessageUs);
}

bool StackLaps::tooShortForALap(int64_t spanUs) const
{
    return spanUs < int64_t(size_ > 2 ? size_ - 2 : 0) * int64_t(kShortestMessageUs);
}

bool StackLaps::lapSeen(const Event& from, const Event& to) const
{
    if (!bit_only_from_the_stack_)
        return false;
    for (const Event& latch : events_) {
        if (!latch.latch || !latch.passed || latch.id <= from.id)
            continue;
        const Event* before = latchBefore(latch);
        if (before == nullptr)
            continue; // the pass may lie anywhere before
        // Where the pass lies: after a position read before the reading before, or after the
        // first one read since where the writer could not have passed the end before it...
        const Event* starts[2] = {positionBefore(*before), positionAfter(*before)};
        if (starts[1] != nullptr &&
            (starts[1]->id > latch.id || passFitsBefore(starts[1]->position, starts[1]->afterUs - before->beforeUs)))
            starts[1] = nullptr;
        // ...and before a position read after this reading, or before the last one read ahead
        // of it where the writer could not have passed the end after it.
        const Event* ends[2] = {positionAfter(latch), positionBefore(latch)};
        if (ends[1] != nullptr &&
            (ends[1]->id < before->id || passFitsAfter(ends[1]->position, latch.afterUs - ends[1]->beforeUs)))
            ends[1] = nullptr;
        for (const Event* start : starts)
            for (const Event* end : ends)
                if (start != nullptr && end != nullptr && start->id >= from.id && end->id <= to.id &&
                    start->id < end->id && !wayPassesTheEnd(start->position, end->position))
                    return true;
    }
    return false;
}

bool StackLaps::noPassBetween(const Event& from, const Event& to) const
{
    bool covered = false;
    const Event* lastLatch = nullptr;
    for (const Event& latch : events_) {
        if (!latch.latch)
            continue;
        if (latch.id < to.id)
            lastLatch = &latch;
        if (latch.id < from.id)
            continue;
        const Event* before = latchBefore(latch);
        const bool beganBefore = before == nullptr || before->id < from.id;
        const bool endsAfter = latch.id > to.id;
        if (latch.passed) {
            // Only the part of its span that lies between the two readings counts.
            if (beganBefore && endsAfter)
                return false;
            if (!beganBefore && !endsAfter)
                return false;
            if (beganBefore && passFitsAfter(from.position, latch.afterUs - from.beforeUs))
                return false;
            if (endsAfter && passFitsBefore(to.position, to.afterUs - before->beforeUs))
                return false;
        }
        if (endsAfter) {
            covered = true;
            break;
        }
    }
    if (covered)
        return true;
    // No reading after `to` yet: the last one before it must lie close enough.
    return lastLatch != nullptr && lastLatch->id > from.id &&
           !passFitsBefore(to.position, to.afterUs - lastLatch->beforeUs);
}

StackLaps::Verdict StackLaps::between(uint64_t from, uint64_t to) const
{
    if (from == to)
        return Verdict::None;
    const Event* first = find(from);
    const Event* last = find(to);
    if (first == nullptr || last == nullptr || first->latch || last->latch || first->id > last->id)
        return Verdict::Untold;
    if (tooShortForALap(last->afterUs - first->beforeUs))
        return Verdict::None;
    if (lapSeen(*first, *last))
        return Verdict::Lap;
    // Reading to reading, the writer went its straight way, and round more only where seen.
    uint32_t written = 0;
    bool noLap = true;
    const Event* previous = first;
    for (const Event& e : events_) {
        if (e.latch || e.id <= first->id || e.id > last->id)
            continue;
        written += straight(previous->position, e.position);
        const bool unlapped = tooShortForALap(e.afterUs - previous->beforeUs) ||
                              (!wayPassesTheEnd(previous->position, e.position) && noPassBetween(*previous, e));
        noLap = noLap && unlapped;
        previous = &e;
    }
    if (written >= size_)
        return Verdict::Lap;
    return noLap ? Verdict::None : Verdict::Untold;
}

int64_t StackLaps::longestBetween(uint64_t from, uint64_t to) const
{
    const Event* first = find(from);
    const Event* last = find(to);
    if (first == nullptr || last == nullptr)
        return -1;
    return last->afterUs - first->beforeUs;
}

bool StackLaps::mayHaveGoneRound(uint64_t from, uint64_t until) const
{
    const Event* position = find(from);
    const Event* latch = find(until);
    if (position == nullptr || latch == nullptr || position->latch || !latch->latch || latch->id < position->id)
        return true;
    if (tooShortForALap(latch->afterUs - position->beforeUs))
        return false;
    // Every reading of the latch from the one whose span holds the position reading up to
    // `until` saw no pass: the writer did not pass the end, nor so go round.
    bool anyAfter = false;
    for (const Event& e : events_) {
        if (!e.latch || e.id < position->id || e.id > latch->id)
            continue;
        anyAfter = true;
        if (e.passed)
            return true;
    }
    return !anyAfter;
}

} // namespace trace

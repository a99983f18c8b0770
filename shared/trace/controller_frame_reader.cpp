#include "shared/trace/controller_frame_reader.h"

#include "framework/core/device_cash.h"
#include "framework/core/loaded_frames.h"
#include "shared/trace/controller_clock.h"
#include "shared/trace/device.h"
#include "shared/trace/watch_clock.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace trace {

namespace {

constexpr uint8_t kStackPointerRegister = mspRR_COMMAND; // read: where the next entry is written
constexpr uint8_t kPassCountRegister = MSP_REG_BC_PASS_COUNT;
constexpr uint8_t kTimerRegister = mspRR_TIME_TAG;
constexpr uint8_t kConfigRegister = mspRR_CONFIG1; // read in BC mode: bit 2 while the controller runs
constexpr int kRunningBit = 0x0004;
// An entry is 4 words of the adapter's memory: the stack pointer moves by 4 an entry.
constexpr int kEntryWords = 4;
// The frame period is kept in units of 100 us.
constexpr int64_t kPeriodUnitUs = 100;
// The shortest message on the bus, a command word alone, and the 4 us before the next one.
constexpr int64_t kShortestMessageUs = 20 + 4;
// The time-tag timer and the pass count are 16-bit counters.
constexpr int64_t kTimerTicks = 65536;
constexpr int64_t kPassCountWrap = 65536;

int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// In ticks, how far `tag` lies after `reference` (negative: before), for two messages less than
// half a timer round apart.
int tagStep(uint16_t tag, uint16_t reference)
{
    return int16_t(uint16_t(tag - reference));
}

// Looks at the writer without a pass count, while the pointer moves during one or the look
// takes too long.
constexpr int kLookAttempts = 4;

int64_t framePeriodUs(int stack)
{
    return int64_t(uint16_t(msp_GetFrameProp(stack, MSP_FRAMEPROP_PERIOD))) * kPeriodUnitUs;
}

} // namespace

ControllerFrameReader::ControllerFrameReader(Device& device)
    : device_(device),
      entries_(std::max<uint32_t>(1, device.stackSize())),
      unitUs_(std::max<int64_t>(1, device.timerUnit())),
      roundUs_(unitUs_ * kTimerTicks),
      periodUs_(framePeriodUs(device.stack())),
      finder_(entries_, unitUs_, periodUs_, mko::core::loaded_frame_gaps(device.stack())),
      offsets_(entries_, -1),
      keptNumber_(entries_, -1),
      keptMessage_(entries_)
{
    offsets_[0] = 0;
    const int stack = device.stack();
    // Entry 0's place in memory: the stack pointer less the entries written in the pass in
    // progress, which are the complete ones before the first that is not (before the start,
    // none is written and the pointer stands at entry 0). Taken twice around the entries, in
    // case the writer moved meanwhile.
    const int before = msp_ReadReg(device.handle(), kStackPointerRegister);
    const bool readBefore = msp_GetLastError() == 0;
    uint32_t next = entries_;
    for (uint32_t p = 0; p < entries_ && next == entries_; ++p)
        if (msp_GetMessageStatus(stack, int(p)) != MSP_ENTRY_COMPLETE)
            next = p;
    const int after = msp_ReadReg(device.handle(), kStackPointerRegister);
    // No frame loaded reads 0: the adapter never puts a stack at its first words.
    if (readBefore && msp_GetLastError() == 0 && before == after && before > 0 && next < entries_)
        entry0Address_ = before - kEntryWords * int(next);
    else
        qWarning("trace::ControllerFrameReader: the frame's place is unknown; its messages cannot be read");
}

int64_t ControllerFrameReader::passInterval() const
{
    if (intervalUs_ >= 0)
        return intervalUs_;
    // Not seen yet: a pass every period, unless a pass as seen lasts longer, or the passes the
    // adapter counted since the start came further apart: a frame whose passes outlast the
    // period, whose passes' starts a poll seldom finds kept one after the other. The least
    // interval the count allows (the clock tells the time to a millisecond).
    int64_t interval = periodUs_;
    if (offsets_[entries_ - 1] >= 0)
        interval = std::max(interval, offsets_[entries_ - 1] + kShortestMessageUs);
    // Counted from the start: where the timer read 0, once placed, rather than from just before
    // the start command, which a loaded machine may have held.
    const int64_t sinceStartMs = controllerClock_ != nullptr && controllerClock_->zeroPlaced()
                                     ? (positionClockUs_ - controllerClock_->zeroUs()) / 1000
                                     : positionMs_;
    if (passCountReadable_ && passes_ > 0 && sinceStartMs > 1)
        interval = std::max(interval, (sinceStartMs - 1) * 1000 / int64_t(passes_ + 1));
    // Without a count, the passes' schedule as the looks found it.
    if (!passCountReadable_ && finder_.started())
        interval = std::max(interval, finder_.intervalUs());
    return std::max(interval, int64_t(entries_) * kShortestMessageUs);
}

int64_t ControllerFrameReader::offsetOf(uint32_t entry) const
{
    if (offsets_[entry] >= 0)
        return offsets_[entry];
    return passInterval() * int64_t(entry) / int64_t(entries_); // not seen: the entries spread evenly
}

bool ControllerFrameReader::position(Position& out)
{
    const int64_t nowMs = clock_->nowMs() - clockOriginMs_;
    if (!passCountReadable_)
        return positionByTimer(out, nowMs);
    const int handle = device_.handle();
    const uint32_t n = entries_;
    const int64_t shortestPass = std::max(periodUs_, int64_t(n) * kShortestMessageUs);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const auto passes = uint16_t(msp_ReadReg(handle, kPassCountRegister));
        if (const int code = msp_GetLastError()) {
            if (code != MSP_ERR_INVALID_PARAMETER)
                return false;
            passCountReadable_ = false; // an adapter without the register
            return positionByTimer(out, nowMs);
        }
        const int address = msp_ReadReg(handle, kStackPointerRegister);
        if (msp_GetLastError() != 0)
            return false;
        // A pass that ended between the two readings leaves the pointer's pass unknown.
        const auto again = uint16_t(msp_ReadReg(handle, kPassCountRegister));
        if (msp_GetLastError() != 0)
            return false;
        if (again != passes)
            continue;
        // The wall time since the position was last taken, at most (the clock counts whole
        // milliseconds).
        const int64_t mostUs = (clock_->nowMs() - clockOriginMs_ - positionMs_ + 1) * 1000;
        const int offset = address - entry0Address_;
        if (entry0Address_ < 0 || offset < 0 || offset % kEntryWords != 0 || uint32_t(offset / kEntryWords) >= n) {
            out.gone = true; // a reset or another mode: the pointer no longer points into the frame
            return true;
        }
        const auto next = uint32_t(offset / kEntryWords);
        uint64_t allPasses = passes_ + uint16_t(passes - rawPasses_);
        // The count starts again after 65536 passes: only the wall time tells how often it
        // did between two readings, and only once the passes' interval was seen.
        if (mostUs >= kPassCountWrap * shortestPass) {
            // The interval as seen, else on average since the start.
            const int64_t interval = intervalUs_ > 0 ? intervalUs_
                                     : passes_ > 0  ? positionMs_ * 1000 / int64_t(passes_)
                                                    : 0;
            if (interval > 0) {
                const double wraps = (double(mostUs) / double(interval) - double(uint16_t(passes - rawPasses_))) /
                                     double(kPassCountWrap);
                allPasses += uint64_t(std::max(0.0, std::round(wraps))) * kPassCountWrap;
            }
            doubtful_ = true;
        }
        const uint64_t written = allPasses * n + next;
        if (written < known_)
            return false; // older than a reading before: not this run's frame
        rawPasses_ = passes;
        passes_ = allPasses;
        known_ = written;
        positionMs_ = nowMs;
        positionClockUs_ = clock_->nowUs();
        out.written = written;
        out.gone = false;
        return true;
    }
    return false;
}

bool ControllerFrameReader::readEntry(uint64_t number, Entry& out)
{
    const int stack = device_.stack();
    const auto p = uint32_t(number % entries_);
    DeviceCash* cash = device_.cash();
    if (cash != nullptr && cash->is_auto_update_on())
        cash_RetrievePreparationLatch(stack);
    // Complete both before and after its words were read, they are one whole message. An
    // entry on the bus shows the words of the message before it, or part of its own, until
    // that message ends: one that ends between the read and the status asked after it would
    // pass an older or a half-written message for the one it holds now.
    const int before = msp_GetMessageStatus(stack, int(p));
    if (const int r = msp_RetrieveMessage(stack, uint16_t(p), &out.message)) {
        read_error_ = r;
        return false;
    }
    out.status = msp_GetMessageStatus(stack, int(p));
    out.complete = before == MSP_ENTRY_COMPLETE && out.status == MSP_ENTRY_COMPLETE;
    if (out.status == MSP_ENTRY_COMPLETE && !out.complete)
        out.status = before; // on the bus as the read began: the words may be of either message
    out.number = number;
    return true;
}

bool ControllerFrameReader::readTimer(ControllerPassFinder::TimerReading& out)
{
    out.wallBeforeMs = clock_->nowMs() - clockOriginMs_;
    out.timer = uint16_t(msp_ReadReg(device_.handle(), kTimerRegister));
    const bool read = msp_GetLastError() == 0;
    out.wallAfterMs = clock_->nowMs() - clockOriginMs_;
    return read;
}

ControllerPassFinder::Sighting::Run ControllerFrameReader::controllerRuns()
{
    using Run = ControllerPassFinder::Sighting::Run;
    const int config = msp_ReadReg(device_.handle(), kConfigRegister);
    if (msp_GetLastError() != 0)
        return Run::unknown;
    return (config & kRunningBit) != 0 ? Run::running : Run::stopped;
}

// The pointer comes back every pass: a look at it, at entry 0 (the newest pass's first
// message, whose tag tells when the pass began) and at the timer just before and after
// tells the pass (trace::ControllerPassFinder). The last entry tells, with entry 0, how far
// apart passes begin, and while the pointer stands at entry 0 which pass entry 0's tag
// belongs to.
bool ControllerFrameReader::positionByTimer(Position& out, int64_t nowMs)
{
    const int handle = device_.handle();
    const uint32_t n = entries_;
    using State = ControllerPassFinder::Sighting::State;
    const auto stateOf = [](const Entry& entry) {
        return entry.complete                             ? State::complete
               : entry.status == MSP_ENTRY_IN_PROGRESS ? State::inProgress
                                                        : State::empty;
    };
    for (int attempt = 0; attempt < kLookAttempts; ++attempt) {
        ControllerPassFinder::Sighting look;
        if (!readTimer(look.before))
            return false;
        const int address = msp_ReadReg(handle, kStackPointerRegister);
        if (msp_GetLastError() != 0)
            return false;
        const int offset = address - entry0Address_;
        if (entry0Address_ < 0 || offset < 0 || offset % kEntryWords != 0 || uint32_t(offset / kEntryWords) >= n) {
            out.gone = true; // a reset or another mode: the pointer no longer points into the frame
            return true;
        }
        look.next = uint32_t(offset / kEntryWords);
        Entry first;
        if (!readEntry(0, first))
            return false;
        look.first = {stateOf(first), first.message.timeTag};
        if (n > 1) {
            // The last entry: of the pass before while the pointer stands after entry 0, its
            // step to the newest start tells how far apart passes begin. The newest and the
            // oldest message the stack holds, before the pointer and at it: their span bounds
            // the interval. While the pointer stands at entry 0, entry 0 again: a whole pass
            // may begin and end between two readings; both of one pass, entry 0 is as it was.
            Entry last;
            if (!readEntry(n - 1, last))
                return false;
            look.last = {stateOf(last), last.message.timeTag};
            const uint32_t newestAt = (look.next + n - 1) % n;
            const auto seen = [&](uint32_t p, ControllerPassFinder::Sighting::Entry& out) {
                Entry entry;
                if (p == 0 || p == n - 1) {
                    out = p == 0 ? look.first : look.last;
                    return true;
                }
                if (!readEntry(p, entry))
                    return false;
                out = {stateOf(entry), entry.message.timeTag};
                return true;
            };
            if (!seen(newestAt, look.newest) || !seen(look.next, look.oldest))
                return false;
            if (look.next == 0) {
                Entry again;
                if (!readEntry(0, again))
                    return false;
                if (again.status != first.status || again.message.timeTag != first.message.timeTag)
                    continue;
            }
        }
        if (msp_ReadReg(handle, kStackPointerRegister) != address || msp_GetLastError() != 0)
            continue; // the writer moved meanwhile
        // Back where it was, the pointer may have gone round the frame meanwhile, in much less
        // time than a pass lasts: it stands at an entry from the end of the message before it
        // to the end of its own, so it is back there as soon as the writer ends the message
        // before it a pass later (a long message and a short one: the short one's length).
        // Entries read during such a lap mix two passes, and entry 0 may show the words of its
        // message just ended as if it were still on the bus. The lap wrote the entry before
        // the pointer: read again now, it is not as the look found it, or holds a message that
        // began after the look did.
        ControllerPassFinder::Sighting::Entry newestAgain = look.first;
        if (n > 1) {
            Entry again;
            if (!readEntry((look.next + n - 1) % n, again))
                return false;
            newestAgain = {stateOf(again), again.message.timeTag};
        }
        if (!readTimer(look.after))
            return false;
        // A reset zeroes the timer at once: one between the pointer's readings and this
        // reading would count on by a whole round. The writer then no longer stands in the
        // frame (the pointer of an adapter without a mode reads 0).
        const int addressAfter = msp_ReadReg(handle, kStackPointerRegister);
        if (msp_GetLastError() != 0)
            return false;
        const int offsetAfter = addressAfter - entry0Address_;
        if (offsetAfter < 0 || offsetAfter % kEntryWords != 0 || uint32_t(offsetAfter / kEntryWords) >= n) {
            out.gone = true;
            return true;
        }
        if (n > 1 && lappedDuring(look, newestAgain))
            continue;
        look.run = controllerRuns();
        const ControllerPassFinder::Found found = finder_.find(look, known_, attempt + 1 < kLookAttempts);
        if (found.lookAgain)
            continue;
        if (found.madeUp > 0)
            numberOn(found.madeUp);
        if (!found.sure) {
            doubtful_ = true;
            countShort_ = true;
            countUnproven_ = true;
        } else if (found.fromStart) {
            countUnproven_ = false;
        }
        known_ = std::max(known_, found.written);
        positionMs_ = nowMs;
        out.written = known_;
        out.gone = false;
        return true;
    }
    return false;
}

bool ControllerFrameReader::lappedDuring(const ControllerPassFinder::Sighting& look,
                                         const ControllerPassFinder::Sighting::Entry& newestAgain) const
{
    using State = ControllerPassFinder::Sighting::State;
    // While the pointer stood after it, the entry before the pointer was never on the bus.
    if (newestAgain.state != look.newest.state || newestAgain.tag != look.newest.tag ||
        newestAgain.state == State::inProgress)
        return true;
    if (newestAgain.state != State::complete)
        return false; // never written: the frame's first pass
    // Begun after the look's first timer reading, within the look (a look held for half a
    // round or more tells the finder itself that it may have gone round).
    const auto sinceLookBegan = uint16_t(newestAgain.tag - look.before.timer);
    return sinceLookBegan <= uint16_t(look.after.timer - look.before.timer);
}

void ControllerFrameReader::numberOn(uint64_t messages)
{
    read_ += messages;
    known_ += messages;
    numbered_on_ += messages;
    // Before the next message kept is marked anyway (a look since the last kept could not
    // count its passes), the passes made up lie between the two: counted with that loss.
    if (doubtful_)
        return;
    // Else they went by where an earlier look could not count them (and marked the message
    // kept after them): the messages kept since move on with the count, and the passes made
    // up lacked their messages.
    const uint64_t passes = messages / entries_;
    if (lastKept_ >= 0)
        lastKept_ += int64_t(messages);
    if (passStartOf_ >= 0)
        passStartOf_ += int64_t(passes);
    for (int64_t& number : keptNumber_)
        if (number >= 0)
            number += int64_t(messages);
    missed_passes_ += passes;
    if (lastMissedPass_ >= 0)
        lastMissedPass_ += int64_t(passes);
}

bool ControllerFrameReader::read(std::vector<Kept>& out, WatchClock& clock, qint64 originMs,
                                 ControllerClock& controllerClock)
{
    out.clear();
    read_error_ = 0;
    if (left_)
        return false;
    clock_ = &clock;
    clockOriginMs_ = originMs;
    controllerClock_ = &controllerClock;
    DeviceCash* cash = device_.cash();
    if (cash != nullptr && cash->is_active() && !cash->is_auto_update_on())
        cash_RetrievePreparationLatch(device_.stack());
    const uint64_t n = entries_;
    Position first;
    if (!position(first))
        return false;
    if (first.gone)
        return readAfterWriterLeft(out);
    bool timerRead = false;
    qint64 timerBeforeUs = 0;
    qint64 timerAfterUs = 0;
    if (!passCountReadable_) {
        // The look's timer, counted on from reading to reading.
        timerNow_ = finder_.timer();
        nowUs_ = finder_.nowUs();
        timerKnown_ = true;
    } else {
        // The controller's time now: the timer's reading, placed once the writer is found still
        // in the frame after it (below).
        timerBeforeUs = clock.nowUs();
        timerNow_ = uint16_t(msp_ReadReg(device_.handle(), kTimerRegister));
        timerRead = msp_GetLastError() == 0;
        timerAfterUs = clock.nowUs();
        timerKnown_ = false;
    }
    uint64_t from = std::max(read_, first.written > n ? first.written - n : 0);
    const uint64_t numberedOn = numbered_on_;
    std::vector<Entry> entries;
    entries.reserve(size_t(first.written - from));
    for (uint64_t number = from; number < first.written; ++number) {
        Entry entry;
        if (!readEntry(number, entry))
            break;
        entries.push_back(entry);
    }
    Position second;
    if (!position(second))
        return false; // the entries cannot be vouched for: the next poll reads them again
    if (second.gone)
        return readAfterWriterLeft(out);
    if (timerRead) {
        // The controller ran all through the reading (it had written a message before): the timer
        // counted from its start. Its rounds are those since the timer read 0 (not told when the
        // reading was held up for half a round).
        if (first.written > 0)
            controllerClock.read(timerNow_, timerBeforeUs, timerAfterUs);
        timerKnown_ = controllerClock.sinceStartUs(timerNow_, timerBeforeUs, timerAfterUs, nowUs_);
    }
    // Numbered on meanwhile (passes made up): the entries read too.
    from += numbered_on_ - numberedOn;
    for (Entry& entry : entries)
        entry.number += numbered_on_ - numberedOn;
    // A message whose entry the writer began to rewrite while the poll read is lost; being
    // the oldest, those are the first of the poll.
    size_t valid = entries.size();
    while (valid > 0 && entries[valid - 1].complete && second.written <= entries[valid - 1].number + n)
        --valid;
    read_ = from + entries.size();
    for (size_t i = valid; i < entries.size(); ++i)
        keep(entries[i], out);
    return !out.empty();
}

// The writer left the frame: a reset, which restarts the timer, or another mode. The pass
// count stays readable, the pointer does not; the pass cut short left its first entries
// rewritten and the others as the pass before wrote them. An entry that holds the message
// kept there one pass before was not rewritten; one whose message of the pass before was
// never read cannot tell, and then only the entries the writer cannot have reached are read.
bool ControllerFrameReader::readAfterWriterLeft(std::vector<Kept>& out)
{
    left_ = true;
    timerKnown_ = false; // a reset restarts the timer
    if (!passCountReadable_)
        return readAfterUncountedWriterLeft(out);
    const uint64_t n = entries_;
    uint64_t low = known_;
    uint64_t reach = known_ + n; // the most messages written
    // The last pass counted ended with its last entry, which the pass the writer stopped in
    // never reached: that entry holds the message every one of the stopped pass's came after.
    bool lastOfPassBeforeSeen = false;
    uint16_t lastOfPassBeforeTag = 0;
    {
        const auto passes = uint16_t(msp_ReadReg(device_.handle(), kPassCountRegister));
        if (msp_GetLastError() == 0) {
            // The pass the writer stopped in never ended, so its last entry was never written
            // (a reset undoes the message it cut short): a frame of one message holds the last
            // pass counted.
            const uint64_t completed = passes_ + uint16_t(passes - rawPasses_);
            low = std::max(low, completed * n);
            reach = std::max(low, completed * n + n - 1);
            // Only where a pass lasts less than half a timer round do two tags tell which came first.
            Entry last;
            if (completed > 0 && passInterval() < roundUs_ / 2 && readEntry(completed * n - 1, last) &&
                last.complete) {
                lastOfPassBeforeSeen = true;
                lastOfPassBeforeTag = last.message.timeTag;
            }
        }
    }
    uint64_t end = low;
    bool told = true;
    for (; end < reach; ++end) {
        Entry entry;
        if (!readEntry(end, entry)) {
            told = false;
            break;
        }
        if (!entry.complete)
            break; // never written, or its message was cut short
        if (end < n)
            continue; // held nothing before
        const auto p = uint32_t(end % n);
        if (keptNumber_[p] == int64_t(end - n)) {
            if (holdsKept(p, entry.message))
                break; // the same message as a pass before: the writer did not come back to it
            continue;
        }
        // The message of the pass before was not kept: the tag tells which of the two the
        // entry holds, against the last pass's last message (whatever the entries' offsets in
        // a pass and the passes' interval, which a trace may never have seen), or, in the same
        // tick, by where each would stand among the passes. Alike: it cannot tell.
        if (lastOfPassBeforeSeen) {
            const int step = tagStep(entry.message.timeTag, lastOfPassBeforeTag);
            if (step > 0)
                continue;
            if (step < 0)
                break;
        }
        const int64_t asNew = tagMisfit(end, entry.message.timeTag);
        const int64_t asOld = tagMisfit(end - n, entry.message.timeTag);
        if (asNew == asOld) {
            told = false;
            break;
        }
        if (asOld < asNew)
            break;
    }
    // Certainly intact: the messages the writer cannot have rewritten up to where it stopped.
    // Where that is unknown, the pass it stopped in is counted as one that lacks messages.
    if (!told)
        countMissedPasses(end, end + 1);
    return keepIntact(told ? end : reach, end, out);
}

bool ControllerFrameReader::holdsKept(uint32_t entry, const msp_Message& message) const
{
    return keptNumber_[entry] >= 0 && std::memcmp(&message, &keptMessage_[entry], sizeof(msp_Message)) == 0;
}

bool ControllerFrameReader::tagsTellOrderInAPass() const
{
    return std::max(periodUs_, finder_.intervalUs()) < roundUs_ / 2;
}

// Messages a round apart bear the same tags, so the passes' schedule cannot number what the
// entries hold. An entry still holds the message kept there, or a newer one. Entry 0 is written
// first in every pass: newer there, it holds the last pass the writer began, and every other
// newer entry that pass's message or, its tag older than entry 0's, the pass before's. These are
// numbered as the fewest passes the entries allow, the first of them marked unless the entries
// allow no more, each timed the youngest its tag may read before now (the writer stopped before
// this poll). Entry 0 as kept: the writer never came back to it, and the newer entries follow
// the message kept there.
bool ControllerFrameReader::readAfterLongSilence(std::vector<Kept>& out, int64_t sinceLookUs)
{
    const uint64_t n = entries_;
    std::vector<Entry> entries(n);
    std::vector<bool> newer(n, false);
    for (uint32_t p = 0; p < n; ++p) {
        if (!readEntry(p, entries[p])) {
            countMissedPasses(known_, known_ + 1);
            endShort_ = true;
            return false;
        }
        newer[p] = entries[p].complete && !holdsKept(p, entries[p].message);
    }
    uint64_t pass = 0; // of entry 0's message
    if (newer[0]) {
        // Where the entries allow one pass alone, every number is told and only a gap in them
        // marks a loss; else the first message kept is marked.
        const PassesAllowed allowed = passesAllowed(entries, newer);
        pass = allowed.fewest;
        if (allowed.most != allowed.fewest) {
            doubtful_ = true;
            endShort_ = true;
        }
        latestUs_ = finder_.nowUs() + sinceLookUs;
    } else if (keptNumber_[0] >= 0) {
        pass = uint64_t(keptNumber_[0]) / n;
    } else {
        // Nothing kept at entry 0 and nothing newer there: what the others hold is not told.
        if (std::find(newer.begin(), newer.end(), true) != newer.end()) {
            countMissedPasses(known_, known_ + 1);
            endShort_ = true;
        }
        return false;
    }
    std::vector<Entry> kept;
    bool untold = false; // a newer entry whose pass is not told: the trace lacks its message
    for (uint32_t p = 0; p < n; ++p) {
        if (!newer[p])
            continue;
        if (p == 0) {
            entries[p].number = pass * n;
        } else {
            const int step = tagStep(entries[p].message.timeTag, entries[0].message.timeTag);
            if (!tagsTellOrderInAPass() || step == 0 || (step < 0 && (!newer[0] || pass == 0))) {
                untold = true;
                continue; // one tick: which pass is not told (its pass then counted lacking)
            }
            entries[p].number = (step > 0 ? pass : pass - 1) * n + p;
        }
        if (int64_t(entries[p].number) > lastKept_)
            kept.push_back(entries[p]);
    }
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    for (const Entry& entry : kept)
        keep(entry, out);
    if (!kept.empty())
        read_ = std::max(read_, kept.back().number + 1);
    // Its pass is this one or the one before: one of them lacks a message, whichever it is
    // (counted once, where neither was counted yet).
    if (untold && lastMissedPass_ + 1 < int64_t(pass))
        countMissedPasses(pass * n, pass * n + 1);
    return !out.empty();
}

// Each entry newer than the one kept there holds a later message than that one, and no older
// one than the entry held at the look (a reset puts back the message before, never an older
// one). Entry 0's message is of the newest pass; an entry whose tag is older than entry 0's is
// of the pass before, a younger one of the same pass, and one the tags cannot order of either.
// The pass before the newest wrote every entry: one that still holds the message kept there
// was last written in that pass or later.
ControllerFrameReader::PassesAllowed ControllerFrameReader::passesAllowed(const std::vector<Entry>& entries,
                                                                          const std::vector<bool>& newer) const
{
    const uint64_t n = entries_;
    PassesAllowed allowed;
    const auto atLeast = [&](uint64_t pass) { allowed.fewest = std::max(allowed.fewest, pass); };
    for (uint32_t p = 0; p < n; ++p) {
        if (!newer[p]) {
            if (p > 0 && entries[p].complete && keptNumber_[p] >= 0)
                allowed.most = std::min(allowed.most, uint64_t(keptNumber_[p]) / n + 1);
            continue;
        }
        // How many passes entry p's message may lie before entry 0's: 0 or 1.
        uint64_t behind = 0;
        if (p > 0 && tagsTellOrderInAPass()) {
            const int step = tagStep(entries[p].message.timeTag, entries[0].message.timeTag);
            behind = step < 0 ? 1 : 0;
        }
        if (keptNumber_[p] >= 0)
            atLeast(uint64_t(keptNumber_[p]) / n + 1 + behind);
        // The newest message written to entry p before the look, if any.
        if (known_ > p)
            atLeast((known_ - 1 - (known_ - 1 - p) % n) / n + behind);
    }
    return allowed;
}

bool ControllerFrameReader::keepIntact(uint64_t reach, uint64_t end, std::vector<Kept>& out)
{
    const uint64_t n = entries_;
    // From the first message not kept: one a poll left as being written over is whole again
    // where the writer stopped before it finished the message over it (a reset reverts the
    // entry).
    const uint64_t from = std::max(uint64_t(lastKept_ + 1), reach > n ? reach - n : 0);
    for (uint64_t number = from; number < end; ++number) {
        Entry entry;
        if (!readEntry(number, entry))
            break;
        keep(entry, out);
    }
    // The messages before `end` not kept are lost at the trace's end, where no later record
    // carries the mark: their passes are counted all the same.
    if (lastKept_ + 1 < int64_t(end))
        countMissedPasses(uint64_t(lastKept_ + 1), end);
    read_ = std::max(read_, end);
    return !out.empty();
}

// Without a count, the time since the last look bounds how far the writer may have gone (the
// passes' schedule); each entry holds the newest message written to it, and its tag tells which
// of the messages it may hold it is (an entry that still holds the message kept there was not
// rewritten): the writer stopped after the newest of them. Where the tags leave that open, or
// the entries disagree, only the messages the writer cannot have reached are kept, and the pass
// it stopped in counts as one that lacks messages.
bool ControllerFrameReader::readAfterUncountedWriterLeft(std::vector<Kept>& out)
{
    const uint64_t n = entries_;
    const uint64_t low = known_;
    const int64_t sinceLookUs = (clock_->nowMs() - clockOriginMs_ - positionMs_ + 1) * 1000;
    // A round of the timer or more since the last look: messages a round apart bear the same
    // tags, and only passes that begin a period apart place them on the schedule finely enough
    // to tell which one an entry holds.
    const bool longSilence = sinceLookUs >= roundUs_;
    // Passes that do not keep the period begin an interval apart that the schedule holds to the
    // microsecond, up to half a microsecond out each pass: past as many passes as the interval
    // has microseconds, it may stand half a pass out.
    const int64_t interval = finder_.intervalUs();
    const bool scheduleDrifts = interval * interval <= sinceLookUs;
    // Where the interval does not tell how many passes went by since the look (one long
    // message, passes of uneven length, or passes no look showed keep the period), or no look
    // ever placed the passes on the timer, the same.
    if (!finder_.started() ||
        (!finder_.passesKeepThePeriod() && (longSilence || scheduleDrifts)) || !finder_.passesToldOver(sinceLookUs))
        return readAfterLongSilence(out, sinceLookUs);
    const uint64_t most = std::max(low, finder_.writtenAtMostAfter(sinceLookUs)); // none from here on
    const uint64_t oldest = low > n ? low - n : 0; // the oldest message the frame held at the last look
    std::vector<int64_t> held(entries_, -1); // the message each entry holds; -1 none yet
    uint16_t firstTag = 0;                   // entry 0's
    bool told = true;
    for (uint32_t p = 0; p < entries_ && told; ++p) {
        Entry entry;
        if (!readEntry(p, entry)) {
            told = false;
            break;
        }
        if (!entry.complete)
            continue; // never written
        if (p == 0)
            firstTag = entry.message.timeTag;
        // Entry 0 is written first in every pass, so it holds the newest pass's message: another
        // entry holds that pass's message or, where the writer stopped before it, the pass
        // before's. Which of the two its tag tells against entry 0's, whatever the entries'
        // offsets in a pass (unseen, they are guessed evenly spread, and a long first message
        // then makes the two alike on the schedule).
        const int64_t sameAsFirst = held[0] >= 0 && p > 0 && tagsTellOrderInAPass() ? held[0] + int64_t(p) : -1;
        const int step = tagStep(entry.message.timeTag, firstTag);
        const auto candidate = [&](uint64_t m) {
            if (sameAsFirst < 0 || step == 0)
                return true; // one tick: the schedule tells
            return int64_t(m) == (step > 0 ? sameAsFirst : sameAsFirst - int64_t(n));
        };
        int64_t best = -1;
        int64_t bestMisfit = std::numeric_limits<int64_t>::max();
        for (uint64_t m = oldest + (p + n - oldest % n) % n; m < most; m += n) {
            if (!candidate(m))
                continue;
            if (keptNumber_[p] == int64_t(m) && holdsKept(p, entry.message)) {
                best = int64_t(m); // as kept: not rewritten
                bestMisfit = -1;
                break;
            }
            if (keptNumber_[p] >= int64_t(m))
                continue; // rewritten since that one was kept: a later message
            const int64_t misfit = misfitOf(scheduledUs(m), entry.message.timeTag);
            if (misfit == bestMisfit)
                told = false;
            if (misfit < bestMisfit) {
                best = int64_t(m);
                bestMisfit = misfit;
                told = true;
            }
        }
        held[p] = best;
    }
    uint64_t end = low;
    for (const int64_t m : held)
        end = std::max(end, uint64_t(m + 1));
    // Every entry holds the newest message before `end` that it can.
    for (uint32_t p = 0; p < entries_ && told; ++p) {
        const int64_t expected = end > p ? int64_t(end - 1 - (end - 1 + n - p) % n) : -1;
        told = held[p] == expected;
    }
    if (!told && longSilence)
        return readAfterLongSilence(out, sinceLookUs); // even the period's schedule cannot tell
    if (!told) {
        end = low;
        countMissedPasses(low, low + 1);
        endShort_ = true;
    }
    return keepIntact(told ? end : most, end, out);
}

int64_t ControllerFrameReader::estimateOf(uint64_t number, uint16_t tag, bool byTimer) const
{
    const auto entry = uint32_t(number % entries_);
    // Without a pass count, a look that could not tell the pass may number the first message
    // after it as the next though passes went by: the timer places it then.
    const bool stepTold = passCountReadable_ || !doubtful_;
    if (lastKept_ >= 0 && int64_t(number) == lastKept_ + 1 && stepTold) {
        const int64_t step = int64_t(uint16_t(tag - lastTag_)) * unitUs_;
        if (entry != 0)
            return lastTimeUs_ + step; // less than a round within a pass
        // To the next pass: the rest of the period after the last entry's start, or the last
        // message and 4 us when they outlast it (then less than a round: the tag step).
        return lastTimeUs_ + std::max(step, periodUs_ - (lastTimeUs_ - passStartUs_));
    }
    const bool scheduled = !passCountReadable_ && finder_.started();
    if (!scheduled && byTimer && intervalUs_ < 0 && timerKnown_ && periodUs_ < roundUs_ / 2) {
        // How long passes last is not seen yet (its first messages were lost, or were being
        // rewritten whenever a poll came), but a message the frame still holds is younger than
        // a round of the timer, whose reading now the clock since the start fixes to the round.
        return nowUs_ - int64_t(uint16_t(timerNow_ - tag)) * unitUs_;
    }
    return passEstimateOf(number);
}

int64_t ControllerFrameReader::passEstimateOf(uint64_t number) const
{
    if (!passCountReadable_ && finder_.started())
        return scheduledUs(number);
    const auto pass = int64_t(number / entries_);
    const int64_t start =
        lastKept_ < 0 ? pass * passInterval() : passStartUs_ + (pass - passStartOf_) * passInterval();
    return start + offsetOf(uint32_t(number % entries_));
}

int64_t ControllerFrameReader::timeOf(uint64_t number, uint16_t tag) const
{
    const int64_t at = int64_t(tag) * unitUs_;
    int64_t time = 0;
    if (latestUs_ >= 0) {
        time = at + floorDiv(latestUs_ - at, roundUs_) * roundUs_; // the youngest it may read
    } else {
        // The time that the tag reads, nearest to the estimate.
        const int64_t estimate = estimateOf(number, tag, true);
        time = at + floorDiv(estimate - at + roundUs_ / 2, roundUs_) * roundUs_;
    }
    while (lastKept_ >= 0 && time < lastTimeUs_)
        time += roundUs_; // never before a message sent earlier
    return std::max<int64_t>(0, time);
}

int64_t ControllerFrameReader::scheduledUs(uint64_t number) const
{
    // From the newest pass the last look found, on the timer's count.
    const auto pass = int64_t(number / entries_);
    return finder_.passStartUs() + (pass - int64_t(finder_.pass())) * finder_.intervalUs() +
           offsetOf(uint32_t(number % entries_));
}

int64_t ControllerFrameReader::tagMisfit(uint64_t number, uint16_t tag) const
{
    return misfitOf(passEstimateOf(number), tag);
}

int64_t ControllerFrameReader::misfitOf(int64_t estimateUs, uint16_t tag) const
{
    const int64_t away = (int64_t(tag) * unitUs_ - estimateUs) % roundUs_;
    const int64_t positive = away < 0 ? away + roundUs_ : away;
    return std::min(positive, roundUs_ - positive);
}

uint64_t ControllerFrameReader::missedPassCount() const
{
    // Counted for good once the next message is kept, or once the writer left the frame (where
    // a reset may put the newest of them back whole).
    const auto firstLost = uint64_t(lastKept_ + 1);
    if (read_ <= firstLost)
        return missed_passes_;
    const auto from = std::max(int64_t(firstLost / entries_), lastMissedPass_ + 1);
    const auto to = int64_t((read_ - 1) / entries_);
    return missed_passes_ + (to < from ? 0 : uint64_t(to - from + 1));
}

void ControllerFrameReader::countMissedPasses(uint64_t firstLost, uint64_t end)
{
    const auto from = std::max(int64_t(firstLost / entries_), lastMissedPass_ + 1);
    const auto to = int64_t((end - 1) / entries_);
    if (to < from)
        return;
    missed_passes_ += uint64_t(to - from + 1);
    lastMissedPass_ = to;
}

void ControllerFrameReader::keep(const Entry& entry, std::vector<Kept>& out)
{
    const uint64_t number = entry.number;
    const auto p = uint32_t(number % entries_);
    const auto pass = int64_t(number / entries_);
    const bool follows = int64_t(number) == lastKept_ + 1;
    Kept kept;
    kept.message = entry.message;
    kept.position = p;
    kept.lossBefore = !follows || doubtful_;
    if (!follows)
        countMissedPasses(uint64_t(lastKept_ + 1), number);
    const int64_t time = timeOf(number, entry.message.timeTag);
    // Numbered next after a look that could not tell the pass, it may not be (estimateOf).
    const bool followsSurely = follows && (passCountReadable_ || !doubtful_);
    doubtful_ = false;
    kept.deltaUs = uint64_t(time - (lastKept_ >= 0 ? lastTimeUs_ : 0));

    // What the pass structure shows: where a pass began, each entry's offset in it, and the
    // interval between two pass starts, learnt only from messages kept one after another.
    // The run's first message follows nothing kept: it tells no interval (in a frame of one
    // entry, whose offset is known to be 0, it would make the interval its own time).
    const bool afterOneKept = followsSurely && lastKept_ >= 0;
    if (p == 0) {
        if (afterOneKept && passStartSeen_ && passStartOf_ == pass - 1 && unbroken_)
            intervalUs_ = time - passStartUs_;
        else if (afterOneKept && offsets_[entries_ - 1] >= 0) // the last entry's offset as seen before
            intervalUs_ = offsets_[entries_ - 1] + (time - lastTimeUs_);
        passStartUs_ = time;
        passStartOf_ = pass;
        passStartSeen_ = true;
        unbroken_ = true;
    } else {
        if (!followsSurely)
            unbroken_ = false;
        if (passStartOf_ != pass) {
            passStartUs_ = time - offsetOf(p);
            passStartOf_ = pass;
            passStartSeen_ = false;
            unbroken_ = false;
        } else if (passStartSeen_ && unbroken_) {
            offsets_[p] = time - passStartUs_;
        }
    }
    lastKept_ = int64_t(number);
    lastTimeUs_ = time;
    lastTag_ = entry.message.timeTag;
    keptNumber_[p] = int64_t(number);
    keptMessage_[p] = entry.message;
    ++kept_;
    out.push_back(kept);
}

} // namespace trace

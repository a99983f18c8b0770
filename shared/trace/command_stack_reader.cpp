#include "shared/trace/command_stack_reader.h"

#include "framework/core/device_cash.h"
#include "shared/trace/buffer_rewrites.h"
#include "shared/trace/device.h"
#include "shared/trace/device_registers.h"
#include "shared/trace/monitor_data_ring.h"
#include "shared/trace/poll_schedule.h"
#include "shared/trace/stack_laps.h"
#include "shared/trace/timer_rounds.h"
#include "shared/trace/trace.h"

#include <algorithm>
#include <chrono>

namespace trace {

namespace {

constexpr uint8_t kStackPointerRegister = mspRR_COMMAND_STACK_POINTER;
constexpr uint8_t kTimeTagRegister = mspRR_TIME_TAG;
// Entries are four words long from the stack's address; the third is where its data begin.
constexpr uint32_t kEntryWords = 4;
constexpr int kDataAddressWord = 2;

// Whether an entry read again holds what it held when it was read before. The same words
// come back only when the writer wrote the same message a whole number of timer rounds later.
bool sameEntry(const msp_Message& n, const msp_Message& m)
{
    return n.timeTag == m.timeTag && n.command == m.command && n.command2 == m.command2 && n.format == m.format &&
           n.errors == m.errors && n.lib78 == m.lib78 && n.status == m.status && n.status2 == m.status2;
}

} // namespace

CommandStackReader::CommandStackReader(Device& device, std::function<int64_t()> nowUs) : device_(device)
{
    if (!nowUs)
        nowUs = [] {
            return int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
        };
    now_us_ = nowUs;
    // Only such a terminal writes the same words again at any time; other stacks' time tags
    // tell a lap from none.
    if (device.mode() == kRtMode && device.timerMovesAtSync())
        laps_ = std::make_unique<StackLaps>(device.handle(), registers::kRtRollOver, true, device.stackSize(),
                                            device.cash(), nowUs);
    if (device.mode() == kMtMode)
        data_ring_ = std::make_unique<MonitorDataRing>(device.handle());
}

CommandStackReader::~CommandStackReader() = default;

int CommandStackReader::writerPosition(uint64_t* noted)
{
    if (stack_address_ < 0)
        stack_address_ = msp_AddressOf(device_.stack());
    if (stack_address_ < 0)
        return -1;
    if (laps_)
        laps_->readLatch();
    const int64_t beforeUs = laps_ ? now_us_() : 0;
    msp_GetLastError();
    const int address = msp_ReadReg(device_.handle(), kStackPointerRegister);
    if (msp_GetLastError() != 0)
        return -1;
    const uint32_t offset = uint16_t(address - stack_address_);
    if (offset % kEntryWords != 0 || offset / kEntryWords >= device_.stackSize())
        return -1;
    const auto position = uint32_t(offset / kEntryWords);
    if (laps_ && noted != nullptr)
        *noted = laps_->notePosition(position, beforeUs, now_us_());
    return int(position);
}

void CommandStackReader::latch()
{
    // An adapter read through the program's cache: the stack's copy is brought up to date.
    DeviceCash* cash = device_.cash();
    if (cash != nullptr && cash->is_active())
        cash_RetrievePreparationLatch(device_.stack());
}

bool CommandStackReader::retrieve(uint32_t position, msp_Message& out)
{
    if (const int r = msp_RetrieveMessage(device_.stack(), uint16_t(position), &out)) {
        read_error_ = r;
        return false;
    }
    return true;
}

int CommandStackReader::status(uint32_t position) const
{
    return msp_GetMessageStatus(device_.stack(), int(position));
}

bool CommandStackReader::complete(uint32_t position) const
{
    return status(position) == MSP_ENTRY_COMPLETE;
}

uint32_t CommandStackReader::writerEntryPosition() const
{
    const uint32_t size = device_.stackSize();
    return (uint32_t(writer_) + size - 1) % size;
}

bool CommandStackReader::newestStands(bool& failed)
{
    const uint32_t size = device_.stackSize();
    const uint32_t position = (next_ + size - 1) % size;
    if (way_ == Way::ByWriter && position == writerEntryPosition()) { // taken with the writer's position
        failed = writer_entry_error_ != 0;
        read_error_ = writer_entry_error_;
        return !failed && sameEntry(writer_entry_, newest_);
    }
    msp_Message now{};
    failed = !retrieve(position, now);
    // Read a while after the writer's position was taken (a slow read, a thread held up): the
    // writer may have reached the entry since, which is no run-over before that moment.
    if (failed || sameEntry(now, newest_))
        return !failed;
    if (writtenSinceWriterTaken(now)) {
        // Written over only once the writer's position was taken: the newest stood then, unless
        // the writer went round the stack before (since the check before, long enough for a
        // lap), its last round's message there written over again since. The latch tells.
        newest_rewritten_after_lap_room_ = now_us_() - newest_writer_taken_us_ >= shortestLapUs();
        return true;
    }
    newest_overwritten_before_ = writtenBeforeWriterTaken(now);
    return false;
}

int64_t CommandStackReader::shortestLapUs() const
{
    // From the entry after the writer's to the writer's own again, every message the shortest.
    return int64_t(device_.stackSize() - 1) * int64_t(kShortestMessageUs);
}

int64_t CommandStackReader::halfTimerRoundUs() const
{
    return int64_t(device_.timerUnit()) * 32768;
}

bool CommandStackReader::writtenBeforeWriterTaken(const msp_Message& now) const
{
    if (way_ != Way::ByWriter || device_.movedTimer(now) || device_.movedTimer(writer_entry_))
        return false;
    // The message now in the newest's entry was written after the newest was read, at the
    // check before: no older than the time since. Begun at least a tick before the entry taken
    // with the writer's position, it was stored before the position was taken (messages go
    // on the bus one after the other): the writer had gone round the stack by then. Within
    // half a round the tags tell.
    const int64_t unitUs = int64_t(device_.timerUnit());
    const int64_t sinceCheckUs = now_us_() - newest_writer_taken_us_;
    if (sinceCheckUs + unitUs >= halfTimerRoundUs())
        return false;
    const int64_t olderUs = int64_t(uint16_t(writer_entry_.timeTag - now.timeTag)) * unitUs;
    return olderUs >= unitUs && olderUs <= sinceCheckUs + unitUs;
}

bool CommandStackReader::writtenSinceWriterTaken(const msp_Message& now) const
{
    if (way_ != Way::ByWriter || !since_writer_taken_ || device_.movedTimer(now) ||
        device_.movedTimer(writer_entry_))
        return false;
    // The newest message then began before that moment by no more than a message lasts (it
    // was stored when it ended); one written since began after it. A round unseen before that
    // moment would have left an older message there: within half a round the tags tell.
    const int64_t unitUs = int64_t(device_.timerUnit());
    const int64_t boundUs = since_writer_taken_() + kLateCompletionUs + unitUs;
    if (boundUs >= halfTimerRoundUs())
        return false;
    const int64_t laterUs = int64_t(uint16_t(now.timeTag - writer_entry_.timeTag)) * unitUs;
    return laterUs <= boundUs;
}

bool CommandStackReader::reachedTheNewestSinceWriterTaken()
{
    if (way_ != Way::ByWriter || writer_ < 0)
        return false;
    const int now = writerPosition();
    if (now < 0)
        return false;
    const uint32_t size = device_.stackSize();
    // Entries from the writer's position up to the newest's, which the writer wrote since.
    const uint32_t toNewest = (next_ + size - uint32_t(writer_)) % size;
    const uint32_t moved = (uint32_t(now) + size - uint32_t(writer_)) % size;
    if (moved >= toNewest && toNewest > 0)
        return true;
    bool failed = false;
    return !writerEntryStands(failed) && !failed; // a whole round since
}

bool CommandStackReader::writerEntryStands(bool& failed)
{
    msp_Message now{};
    latch();
    failed = !retrieve(writerEntryPosition(), now);
    return !failed && sameEntry(now, writer_entry_);
}

void CommandStackReader::locateWriter()
{
    if (way_ == Way::InLibraryOrder)
        return;
    writer_entry_unconfirmed_ = false;
    msp_GetLastError();
    const int timer = msp_ReadReg(device_.handle(), kTimeTagRegister);
    timer_before_ = msp_GetLastError() == 0 ? int(uint16_t(timer)) : -1;
    writer_noted_ = 0;
    writer_taken_us_ = now_us_();
    writer_ = writerPosition(&writer_noted_);
    if (way_ == Way::Unknown)
        way_ = writer_ >= 0 ? Way::ByWriter : Way::InLibraryOrder;
}

void CommandStackReader::takeWriterEntry()
{
    if (way_ != Way::ByWriter || writer_ < 0)
        return;
    latch();
    writer_entry_error_ = msp_RetrieveMessage(device_.stack(), uint16_t(writerEntryPosition()), &writer_entry_);
}

bool CommandStackReader::writerEntryConfirmed(uint16_t timerAfter, bool timerKnown, int64_t wallSpanUs,
                                              const std::function<bool()>& passedTheEnd)
{
    if (way_ != Way::ByWriter || writer_ < 0 || writer_entry_error_ != 0)
        return true; // nothing taken, nothing to confirm
    const int64_t unitUs = int64_t(device_.timerUnit());
    const bool tagsTell =
        timer_before_ >= 0 && timerKnown && !device_.timerMovesAtSync() && wallSpanUs < halfTimerRoundUs();
    bool confirmed = false;
    if (!tagsTell) {
        confirmed = wallSpanUs < shortestLapUs() || !passedTheEnd();
    } else {
        // Ticks from the timer before the position, and from the entry's start, to the timer after.
        const auto span = uint16_t(timerAfter - uint16_t(timer_before_));
        const auto age = uint16_t(timerAfter - writer_entry_.timeTag);
        // A lap since would have written every other entry first: its last entry began that
        // long after the timer before the position at the least (a message begun a little
        // after that timer may well have been stored before the position was read).
        const int64_t laterUs = (int64_t(span) - int64_t(age)) * unitUs;
        confirmed = laterUs + unitUs < shortestLapUs() || !complete(writerEntryPosition());
    }
    writer_entry_unconfirmed_ = !confirmed;
    return confirmed;
}

void CommandStackReader::noteWhetherEmpty()
{
    if (way_ != Way::ByWriter || writer_ < 0 || has_newest_ || writer_entry_error_ != 0)
        return;
    if (!complete(writerEntryPosition()))
        empty_writer_ = writer_;
}

bool CommandStackReader::read(std::vector<Entry>& out, const std::function<int64_t()>& usSinceWriterTaken)
{
    since_writer_taken_ = usSinceWriterTaken;
    out.clear();
    read_error_ = 0;
    writer_again_ = -1;
    newest_stood_ = false;
    newest_may_have_stood_ = false;
    newest_overwritten_before_ = false;
    newest_rewritten_after_lap_room_ = false;
    first_read_ = false;
    round_back_ = false;
    passed_end_ = false;
    lap_ruled_out_ = false;
    lap_untold_now_ = false;
    if (way_ == Way::InLibraryOrder)
        return readInLibraryOrder(out);
    if (writer_ < 0) {
        read_error_ = msp_GetLastError();
        if (read_error_ == 0)
            read_error_ = MSP_ERR_NO_NEXT_MESSAGE; // the pointer stood outside the stack
        return false;
    }
    if (writer_entry_error_ != 0) {
        read_error_ = writer_entry_error_;
        return false;
    }
    if (writer_entry_unconfirmed_) {
        // The writer went round the stack since its position was taken (or may have): nothing
        // read now could be placed. Nothing is taken; the next poll reads from the same place,
        // and what it takes first follows the loss.
        lap_while_located_ = true;
        return false;
    }
    if (!readByWriter(out))
        return false;
    if (lap_while_located_ && !out.empty()) {
        out.front().lossBefore = true;
        lap_while_located_ = false;
    }
    if (lap_while_read_ && !out.empty()) {
        out.front().lossBefore = true;
        round_back_ = false;
        lap_while_read_ = false;
    }
    if (data_lost_ && !out.empty()) {
        out.front().lossBefore = true;
        round_back_ = false;
        data_lost_ = false;
    }
    return true;
}

bool CommandStackReader::readByWriter(std::vector<Entry>& out)
{
    const uint32_t size = device_.stackSize();
    const uint32_t writer = uint32_t(writer_);
    uint32_t from = next_;
    uint32_t count = (writer + size - next_) % size;
    bool lost = false;
    // Whether the writer went round since the newest message was read is told only once the
    // latch was read again after its position (below): meanwhile every entry is read.
    bool lapToTell = false;
    if (has_newest_) {
        bool failed = false;
        bool wentRound = !newestStands(failed);
        if (failed)
            return false;
        // Written over by the writer after its position was taken (a read held up for longer
        // than the tags tell), or by a round before: read as if it stood, the caller asks the
        // latch.
        const bool mayHaveStood = wentRound && !newest_overwritten_before_ && reachedTheNewestSinceWriterTaken();
        if (mayHaveStood) {
            newest_may_have_stood_ = true;
            wentRound = false;
        }
        if (!wentRound && !mayHaveStood && laps_) {
            const StackLaps::Verdict verdict = laps_->between(newest_noted_, writer_noted_);
            wentRound = verdict == StackLaps::Verdict::Lap;
            lapToTell = verdict == StackLaps::Verdict::Untold;
            lap_ruled_out_ = verdict == StackLaps::Verdict::None;
        }
        if (wentRound) {
            // The writer went round past the newest message read: the oldest entry now is
            // the one it writes over next.
            round_back_ = writer == next_;
            from = writer;
            count = size;
            lost = true;
        } else if (newest_rewritten_after_lap_room_) {
            newest_may_have_stood_ = true;
        } else if (!mayHaveStood) {
            newest_stood_ = true;
            if (lapToTell) {
                from = writer;
                count = size;
            }
        }
    } else {
        // The first read: the stack is new (its entries empty), the writer began wherever the
        // stack was loaded, and it may have gone round already. The entries it wrote are the
        // complete ones, oldest first from where it writes next. The trace's first message
        // has no place before it to mark.
        if (!complete(writerEntryPosition())) {
            empty_writer_ = writer_;
            return true; // nothing written yet
        }
        from = writer;
        count = size;
    }
    if (count == 0) {
        // Nothing written since, and no lap: this reading of the writer's position stands for
        // the one of the newest message.
        if (lap_ruled_out_)
            newest_noted_ = writer_noted_;
        return true;
    }
    out.reserve(count);
    bool wentRound = true;
    // At the first read: where a poll found the stack empty, the writer began (the entries from
    // where it stands now to there were empty, unless it had gone round since). Of the entries
    // read from the writer on, the furthest found empty, and the furthest found written among
    // those that were empty unless the writer had gone round (each counted as one past it).
    const uint32_t emptyWhereBegun =
        !has_newest_ && empty_writer_ >= 0 ? (uint32_t(empty_writer_) + size - writer) % size : 0;
    uint32_t emptyFound = 0;
    uint32_t writtenWhereEmpty = 0;
    // An entry found empty (not one being written) was empty when the writer's position was
    // taken: the writer had not gone round the stack then, a round leaves none.
    bool noneRound = false;
    for (uint32_t k = 0; k + 1 < count; ++k) {
        Entry entry;
        entry.position = (from + k) % size;
        const int found = has_newest_ ? MSP_ENTRY_COMPLETE : status(entry.position);
        if (found != MSP_ENTRY_COMPLETE) {
            wentRound = false;
            emptyFound = std::max(emptyFound, k + 1);
            noneRound = noneRound || found == MSP_ENTRY_EMPTY;
            continue;
        }
        if (k < emptyWhereBegun)
            writtenWhereEmpty = std::max(writtenWhereEmpty, k + 1);
        if (!retrieve(entry.position, entry.message)) {
            out.clear();
            return false;
        }
        out.push_back(entry);
    }
    Entry newest;
    newest.position = writerEntryPosition();
    newest.message = writer_entry_;
    out.push_back(newest);
    for (const Entry& entry : out)
        passed_end_ = passed_end_ || entry.position == size - 1;
    // A monitor's data ring is looked at once the entries' words were read and before the
    // writer is: the messages it stored after the look are among those the writer's move counts.
    if (data_ring_ && !data_ring_->lookAtTheWriter()) {
        out.clear();
        read_error_ = msp_GetLastError() != 0 ? msp_GetLastError() : MSP_ERR_NO_NEXT_MESSAGE;
        return false;
    }
    // The writer went round the whole stack while the entries were read: the entry taken with
    // its position holds something else. Nothing is taken; the next read that takes messages
    // marks the run-over on its first (lap_while_read_).
    uint64_t againNoted = 0;
    const int now = writerPosition(&againNoted);
    writer_again_ = now;
    bool failed = false;
    const bool stands = writerEntryStands(failed);
    if (now < 0 || failed) {
        out.clear();
        if (read_error_ == 0)
            read_error_ = msp_GetLastError() != 0 ? msp_GetLastError() : MSP_ERR_NO_NEXT_MESSAGE;
        return false;
    }
    if (!stands) {
        out.clear();
        lap_while_read_ = true;
        return true;
    }
    if (laps_) {
        // Read over a time long enough for a lap with a pass latched since the writer's position
        // was taken (a thread held up during the read), the entries may hold what the writer
        // wrote after that, in the same words: nothing is taken, the next poll reads again from
        // the same place, as after a failed read (no error to tell).
        if (laps_->mayHaveGoneRound(writer_noted_, laps_->lastLatchReading())) {
            out.clear();
            return false;
        }
        if (lapToTell) {
            StackLaps::Verdict verdict = laps_->between(newest_noted_, writer_noted_);
            if (verdict == StackLaps::Verdict::Untold &&
                tooSpacedForALap(out, (uint32_t(now) + size - writer) % size))
                verdict = StackLaps::Verdict::None;
            if (verdict == StackLaps::Verdict::Lap) {
                round_back_ = writer == next_;
                newest_stood_ = false;
                lost = true;
            } else {
                keepOnlyWrittenSince(out);
                passed_end_ = false;
                for (const Entry& entry : out)
                    passed_end_ = passed_end_ || entry.position == size - 1;
                lap_ruled_out_ = verdict == StackLaps::Verdict::None;
                lap_untold_ = lap_untold_ || verdict == StackLaps::Verdict::Untold;
                if (out.empty()) {
                    if (lap_ruled_out_)
                        newest_noted_ = writer_noted_;
                    return true;
                }
            }
        }
    }
    // Entries the writer reached again since it stood at `writer` may hold what it wrote
    // after that: the oldest of the batch. The next poll reads them as they are then.
    const uint32_t moved = (uint32_t(now) + size - writer) % size;
    size_t reached = 0;
    while (reached < out.size() && (out[reached].position + size - writer) % size < moved)
        ++reached;
    out.erase(out.begin(), out.begin() + std::ptrdiff_t(reached));
    if (out.empty())
        return true; // the first read, whose entries the writer filled while they were read
    // At the first read the entries reached were empty before, unless the writer had gone round
    // the stack already: then they held the oldest messages, now written over. Their state now
    // cannot tell (the writer filled them while they were read); the caller's latch does.
    if ((reached > 0 && has_newest_) || lost)
        out.front().lossBefore = true;
    // The writer back where it stood may have gone round once only, losing nothing; but the
    // entries it reached again during the read held the oldest of that round: those are lost.
    if (reached > 0)
        round_back_ = false;
    if (!has_newest_) {
        first_read_ = true;
        first_found_.wentRound = wentRound && reached == 0;
        first_found_.reachedWhileRead = reached > 0;
        // An entry beyond those the writer reached during the read (one it reached may have been
        // filled since), found written where the stack was empty: the writer had gone round
        // before its position was taken, and every entry it reached held a message.
        const bool roundBeforeTaken = writtenWhereEmpty > moved + 1;
        first_found_.noneRound = noneRound && !roundBeforeTaken;
        first_found_.reachedWritten =
            roundBeforeTaken ? moved > 0 : moved > std::max(emptyFound, emptyWhereBegun);
        first_found_.seenEmpty = empty_writer_ >= 0;
        first_found_.backWhereEmpty = empty_writer_ == writer_;
        first_found_.keptFromWhereBegun = empty_writer_ >= 0 && out.front().position == uint32_t(empty_writer_);
    }
    next_ = writer;
    stored_while_read_ = moved;
    newest_ = out.back().message;
    if (data_ring_)
        leaveOutWrittenOverData(out, moved);
    newest_writer_taken_us_ = writer_taken_us_;
    has_newest_ = true;
    if (laps_) {
        newest_noted_ = writer_noted_;
        laps_->forgetBefore(newest_noted_);
        lap_untold_now_ = lap_untold_;
        lap_untold_ = false;
    }
    return true;
}

void CommandStackReader::leaveOutWrittenOverData(std::vector<Entry>& out, uint32_t storedSince)
{
    std::vector<MonitorDataRing::Area> areas;
    areas.reserve(out.size());
    for (const Entry& entry : out)
        areas.push_back({entry.message.lib78, uint16_t(entry.message.wordCount & 0x3F)});
    // Where the data of the messages stored since begin, when their count alone could let the ring
    // go round: read from their entries, which stand as long as the writer did not come round to
    // the entry before them (taken with its position) again.
    std::vector<uint16_t> laterStarts;
    if (storedSince > 0 && data_ring_->startsWanted(storedSince)) {
        const uint32_t size = device_.stackSize();
        for (uint32_t k = 0; k < storedSince; ++k) {
            msp_GetLastError();
            const int start = msp_ReadStackWord(device_.stack(), int((uint32_t(writer_) + k) % size), kDataAddressWord);
            if (msp_GetLastError() != 0)
                break;
            laterStarts.push_back(uint16_t(start));
        }
        bool failed = false;
        if (!writerEntryStands(failed) || failed)
            laterStarts.clear();
    }
    const size_t lost = data_ring_->writtenOver(areas, laterStarts, storedSince);
    if (lost == 0)
        return;
    // Lost as the messages of a stack that ran over: the next one kept is marked, and the
    // writer back where it stood no longer tells that nothing was lost.
    out.erase(out.begin(), out.begin() + std::ptrdiff_t(lost));
    round_back_ = false;
    if (out.empty())
        data_lost_ = true;
    else
        out.front().lossBefore = true;
}

void CommandStackReader::keepOnlyWrittenSince(std::vector<Entry>& out) const
{
    const uint32_t size = device_.stackSize();
    const uint32_t written = (uint32_t(writer_) + size - next_) % size;
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const Entry& e) { return (e.position + size - next_) % size >= written; }),
              out.end());
}

bool CommandStackReader::tooSpacedForALap(const std::vector<Entry>& out, uint32_t reachedSince) const
{
    const int64_t windowUs = laps_->longestBetween(newest_noted_, writer_noted_);
    if (windowUs < 0 || out.size() != device_.stackSize())
        return false;
    // A lap since would have written every entry after the newest message read; all but the
    // oldest (begun perhaps before) within the time. Counted back from the newest message read,
    // through the entries the writer had not reached again when its position was read again.
    const uint32_t size = device_.stackSize();
    const uint32_t newest = (next_ + size - 1 - uint32_t(writer_)) % size; // its index in `out`
    const int64_t unitUs = int64_t(device_.timerUnit());
    int64_t spanUs = 0;
    for (uint32_t k = newest; k > 1 && k > reachedSince; --k) {
        const msp_Message& later = out[k].message;
        if (!device_.movedTimer(later))
            spanUs += int64_t(uint16_t(later.timeTag - out[k - 1].message.timeTag)) * unitUs;
        if (spanUs > windowUs)
            return true;
    }
    return false;
}

bool CommandStackReader::readInLibraryOrder(std::vector<Entry>& out)
{
    const uint32_t size = device_.stackSize();
    DeviceCash* cash = device_.cash();
    const bool autoUpdate = cash != nullptr && cash->is_auto_update_on();
    latch();
    bool lost = false;
    if (has_newest_) {
        bool failed = false;
        lost = !newestStands(failed);
        if (failed)
            return false;
        newest_stood_ = !lost;
    }
    // One round of the stack at most: the rest is the next poll's. Read until the library has
    // nothing more, every message stored before an entry's data were read is among those read
    // after it; stopped before, the next poll's may be such messages.
    bool readToTheEnd = false;
    for (uint32_t k = 0; k < size; ++k) {
        if (autoUpdate)
            cash_RetrievePreparationLatch(device_.stack());
        Entry entry;
        const int r = msp_RetrieveMessage(device_.stack(), MSP_NEXT_MESSAGE, &entry.message);
        if (r == MSP_ERR_NO_NEXT_MESSAGE) {
            readToTheEnd = true;
            break;
        }
        if (r != 0) {
            read_error_ = r;
            break; // what was read stands; the next poll goes on from the library's position
        }
        entry.position = next_;
        next_ = (next_ + 1) % size;
        out.push_back(entry);
    }
    if (out.empty())
        return read_error_ == 0;
    for (const Entry& entry : out)
        passed_end_ = passed_end_ || entry.position == size - 1;
    if (lost)
        out.front().lossBefore = true;
    stored_while_read_ = readToTheEnd ? 0 : BufferRewrites::kAllOfTheNext;
    newest_ = out.back().message;
    has_newest_ = true;
    return true;
}

bool CommandStackReader::oldestMayBeWithin(int64_t windowUs, int64_t unitUs, bool& synchronized, int64_t& spanUs)
{
    synchronized = false;
    spanUs = 0;
    if (way_ != Way::ByWriter || writer_ < 0 || !has_newest_)
        return true; // where the writer stands is not known
    latch();
    const uint32_t size = device_.stackSize();
    const auto oldest = uint32_t(writer_);
    if (!complete(oldest))
        return false; // never written: the writer has not gone round since the stack was new
    // From the entry after the oldest to the newest message read, the least time the entries
    // took: each step as its tags tell, none across a synchronize that started the timer again.
    // (The oldest may have begun before the window, its step to the next is not counted.)
    const uint32_t newest = (next_ + size - 1) % size;
    msp_Message before{};
    if (!retrieve(oldest, before))
        return true;
    synchronized = device_.movedTimer(before);
    for (uint32_t p = (oldest + 1) % size; spanUs <= windowUs; p = (p + 1) % size) {
        msp_Message entry{};
        if (p == newest)
            entry = newest_;
        else if (!retrieve(p, entry))
            return true;
        if (device_.movedTimer(entry))
            synchronized = true;
        else if (p != (oldest + 1) % size)
            spanUs += int64_t(uint16_t(entry.timeTag - before.timeTag)) * unitUs;
        if (p == newest)
            break;
        before = entry;
    }
    return spanUs <= windowUs;
}

bool CommandStackReader::timerMovedAfterWriterTaken(std::vector<msp_Message>& synchronizes)
{
    synchronizes.clear();
    if (way_ != Way::ByWriter || writer_ < 0 || writer_again_ < 0)
        return true; // the writer was not looked at again: nothing tells
    const uint32_t size = device_.stackSize();
    const uint32_t written = (uint32_t(writer_again_) + size - uint32_t(writer_)) % size;
    if (written > 0)
        latch();
    for (uint32_t k = 0; k < written; ++k) {
        msp_Message entry{};
        if (msp_RetrieveMessage(device_.stack(), uint16_t((uint32_t(writer_) + k) % size), &entry) != 0)
            return false;
        if (device_.movedTimer(entry))
            synchronizes.push_back(entry);
    }
    return true;
}

bool CommandStackReader::passedTheEndSinceWriterTaken()
{
    if (way_ != Way::ByWriter || writer_ < 0)
        return false;
    const int now = writerPosition();
    if (now < 0)
        return false;
    if (now < writer_)
        return true;
    bool failed = false;
    return !writerEntryStands(failed) && !failed;
}

} // namespace trace

#pragma once
// A terminal's or a monitor's command stack, read by where the adapter writes.
//
// The adapter writes the stack's entries in turn, round and round, and its stack pointer
// (register 3) shows the entry it writes next: W. A poll takes W, then reads by index every
// entry from the one after the newest message read up to W: exactly the messages written
// since, oldest first. Time tags never decide which entries are new or in what order. With W
// it takes the entry just before it (the newest written then), the two close together. The
// writer goes on meanwhile:
// - when it went round past the newest message read (that entry holds something else now),
//   every entry is new: the stack is read from W on, and messages were lost before it;
// - entries it reached again while they were being read (from W up to where it stands
//   after the reading) may hold what it wrote after W: they are left for the next poll,
//   which reads them as it finds them, and the place is marked;
// - when it went round the whole stack during the reading (the entry taken with W holds
//   something else when read again), nothing read is kept: the next poll finds the run-over.
// An adapter that does not show its stack pointer is read in the library's own order
// (its next-message reads), the run-over told by the newest entry alone.
// An entry's data words are read from where the adapter keeps them when the entry is read. A
// monitor's come from its data ring, which long messages fill long before the stack goes round:
// those the ring may have written over before they were read are left out, as lost
// (trace::MonitorDataRing). A terminal's come from its buffers, which later receives write again:
// how many messages were stored while the entries were read is told (storedWhileRead()), for
// trace::BufferRewrites.
// A terminal whose timer a synchronize starts again may write the very same words into an
// entry a lap later: where the newest message read still stands after a time long enough for
// a lap, the adapter's latch of the writer's passes of the stack's end tells (trace::StackLaps).
// A lap makes every entry new, as a run-over does; where the latch cannot tell, the entries
// surely written since are read and the place is marked. Entries read over a time long enough
// for a lap (a thread held up during the read) are kept only where the latch shows no pass.

#include "framework/core/msp_wrappers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace trace {

class Device;
class MonitorDataRing;
class StackLaps;

class CommandStackReader {
public:
    // `nowUs`: the watcher's clock (the steady clock when none is given).
    explicit CommandStackReader(Device& device, std::function<int64_t()> nowUs = {});
    ~CommandStackReader();

    struct Entry {
        msp_Message message{};
        uint32_t position = 0;
        // Messages were lost between the one before and this one.
        bool lossBefore = false;
    };

    // Takes where the writer stands (with the adapter's timer just before), then the entry
    // just before it. Nothing keeps the two close together: a thread held between them lets
    // the writer go round the stack, and the entry then holds what it wrote after its position
    // was taken. writerEntryConfirmed() tells.
    void locateWriter();
    void takeWriterEntry();
    // The adapter's timer as locateWriter() read it just before the position; -1 when not read.
    int timerBeforeWriter() const { return timer_before_; }
    // Whether the entry taken with the writer's position was surely in place when the position
    // was read, by its own time: it began no later than the timer read just before the position
    // (`timerAfter`: the timer read after the entry; `wallSpanUs`: at most how long from the
    // first reading to that one). An entry begun later was written by a writer that went round
    // the whole stack since: the caller takes the position again. Where the tags cannot tell
    // (a timer that synchronizes start again, a span of half a timer round or more) and the
    // span is long enough for a lap, `passedTheEnd` tells: whether the adapter latched a pass
    // of the stack's end since before the position was read (every lap makes one). Until a
    // later pair is confirmed, read() takes nothing, and the first messages it takes
    // afterwards are marked as following a loss.
    bool writerEntryConfirmed(uint16_t timerAfter, bool timerKnown, int64_t wallSpanUs,
                              const std::function<bool()>& passedTheEnd);
    // Before the first read, once the writer was located and its entry taken: a new stack with
    // nothing written yet is known to have been empty, with its writer where it stands now,
    // as when a poll finds nothing.
    void noteWhetherEmpty();
    // Reads, oldest first, what was written since the last read and before the writer stood
    // where locateWriter() found it. False when the adapter failed a read (readError()
    // tells), or when what was read cannot be trusted (readError() is 0): nothing is taken
    // then, the next poll reads again.
    // `usSinceWriterTaken`, when given, tells at most how long ago the writer's position was
    // taken: an entry it wrote since is no run-over before that moment.
    bool read(std::vector<Entry>& out, const std::function<int64_t()>& usSinceWriterTaken = {});
    int readError() const { return read_error_; }
    // Of the messages the next read takes, how many at most the adapter stored while the last
    // read that took messages read their data (from the writer's position on, up to where it
    // stood when looked at again after the entries): they may have written a data buffer before
    // its record was read. BufferRewrites::kAllOfTheNext where every one may have (a read in the
    // library's order that stopped before the library said there was nothing more).
    uint32_t storedWhileRead() const { return stored_while_read_; }
    // The last read found the newest message read before still standing in its entry, and
    // took what follows it as all that was written since.
    bool newestStood() const { return newest_stood_; }
    // The last read found the newest message read before written over, where the tags could
    // not tell when, and the writer, looked at again, had reached its entry since its position
    // was taken: the newest may have stood until then (it was then read as if it had), or the
    // writer may have gone round the stack before, which only the adapter's latch can tell.
    bool newestMayHaveStood() const { return newest_may_have_stood_; }
    // The last read found the newest message read before standing after a time long enough for
    // the writer to go round, and the latch showed that it did not.
    bool lapRuledOut() const { return lap_ruled_out_; }
    // The first message the last read found may follow a lap that nothing could tell.
    bool lapUntold() const { return lap_untold_now_; }
    // The last read was the first to find messages in the new stack. What it read may not
    // be all that was written: only when the writer went round the stack to where an earlier
    // poll found it with the stack still empty (`backWhereEmpty`) may whole rounds have gone
    // unseen; when it stands elsewhere after going round, messages were surely lost.
    struct FirstRead {
        bool wentRound = false;      // every entry was written
        bool seenEmpty = false;      // an earlier poll found nothing written
        bool backWhereEmpty = false; // the writer stands where it stood then
        // The writer reached, while the entries were read, just up to where it stood then: the
        // batch kept begins there.
        bool keptFromWhereBegun = false;
        // The writer reached the oldest entries while they were read: they held messages lost
        // now if it had gone round before its position was taken, else nothing.
        bool reachedWhileRead = false;
        // Among them, beyond the entries that were empty, the oldest the writer wrote before
        // its position was taken: their messages are lost. So are all of them where an entry
        // it did not reach, found written, lies where a poll found the stack empty (it had
        // gone round before its position was taken).
        bool reachedWritten = false;
        // An entry was found empty: it had not gone round when its position was taken (the
        // entries it reached then held messages only where `reachedWritten` tells).
        bool noneRound = false;
    };
    bool firstRead() const { return first_read_; }
    FirstRead firstReadFound() const { return first_found_; }
    // The last read found the newest message read before written over, and the writer where it
    // stood then: it went round the stack once, or more (the first message read is marked).
    // Not where the writer reached entries of the round again while they were read: their
    // messages are lost. Nor after a read that took nothing as the writer went round the stack
    // while it read.
    bool wentRoundBackWhereItWas() const { return round_back_; }
    // The messages the last read found include the stack's last entry: the writer passed the
    // stack's end as it wrote them, which the adapter latches as it would a round unseen.
    bool passedTheEnd() const { return passed_end_; }
    // Whether the writer may have written every entry again within `windowUs`, on a timer of
    // `unitUs` ticks: the oldest (the one it writes next) begun before the window at the
    // earliest, every later one up to the newest message read within it. When it cannot (the
    // oldest never written, or the tags from the entry after it to the newest span longer),
    // the writer did not go round the stack in that time. `synchronized`: one of the entries
    // read started the timer again; `spanUs`: that span as the tags tell it (no step across
    // such a synchronize).
    bool oldestMayBeWithin(int64_t windowUs, int64_t unitUs, bool& synchronized, int64_t& spanUs);
    // The messages the writer stored after its position was taken, up to where the last read
    // found it again, that started the timer again (synchronizes): a reading of the timer made
    // in between may run on from one of them rather than from the messages read. Looks at
    // those entries by index (they stay the next poll's); false where one cannot be read.
    bool timerMovedAfterWriterTaken(std::vector<msp_Message>& synchronizes);
    // Whether the writer, looked at now, passed the stack's end since its position was taken
    // (it stands before that position, or the entry taken with it was written again): a pass
    // that the adapter latched since may be the writer's own, made by the messages the next
    // read brings. False where it cannot be told.
    bool passedTheEndSinceWriterTaken();

private:
    // The entry the writer writes next; -1 when the adapter does not show it. Where laps are
    // told by the latch, it is read just before, and the reading noted (`noted`).
    int writerPosition(uint64_t* noted = nullptr);
    // Of the entries read from the writer round the stack (`out`), keeps those surely written
    // since the last read: from the entry after the newest message read.
    void keepOnlyWrittenSince(std::vector<Entry>& out) const;
    // Of the same entries: those the writer would have written again in a lap since the newest
    // message was read, as their time tags space them, took longer than the time there was
    // (nothing counted across a synchronize that started the timer again). Only the entries
    // before `reachedSince` (as far as the writer came since its position was taken) count.
    bool tooSpacedForALap(const std::vector<Entry>& out, uint32_t reachedSince) const;
    bool readByWriter(std::vector<Entry>& out);
    bool readInLibraryOrder(std::vector<Entry>& out);
    bool retrieve(uint32_t position, msp_Message& out);
    // The entry just before the writer: the newest it wrote when locateWriter() looked.
    uint32_t writerEntryPosition() const;
    int status(uint32_t position) const; // MSP_ENTRY_EMPTY, _IN_PROGRESS or _COMPLETE
    bool complete(uint32_t position) const;
    void latch();
    // The newest message read still stands in its entry.
    bool newestStands(bool& failed);
    // `now`, found in the newest message's entry, was written after the writer's position was
    // taken (later than the entry taken with it, by no more than the time since).
    bool writtenSinceWriterTaken(const msp_Message& now) const;
    // The message now in the newest's entry surely began before the entry taken with the
    // writer's position: the newest was written over before the position was taken.
    bool writtenBeforeWriterTaken(const msp_Message& now) const;
    // The least time a lap of the stack takes; half a round of the adapter's timer, within which
    // the difference of two time tags tells which came first.
    int64_t shortestLapUs() const;
    int64_t halfTimerRoundUs() const;
    // The entry taken with the writer's position still holds what it held then.
    bool writerEntryStands(bool& failed);
    // The writer, looked at now, reached the entry of the newest message read since its
    // position was taken.
    bool reachedTheNewestSinceWriterTaken();
    // A monitor's: leaves out the oldest of `out` whose data its data ring may have written over
    // before they were read (at most `storedSince` messages stored after them): they are lost.
    void leaveOutWrittenOverData(std::vector<Entry>& out, uint32_t storedSince);

    Device& device_;
    std::function<int64_t()> now_us_;
    int stack_address_ = -1;
    int read_error_ = 0;
    // Whether the adapter shows its stack pointer: decided at the first read, for the run.
    enum class Way { Unknown, ByWriter, InLibraryOrder } way_ = Way::Unknown;
    // Where locateWriter() found the writer (-1: not shown), the entry before it then, and
    // whether that entry could be read.
    int writer_ = -1;
    // When the writer's position was last taken (the reader's clock), and when it was taken by
    // the read that found the newest message read.
    int64_t writer_taken_us_ = 0;
    int64_t newest_writer_taken_us_ = 0;
    bool newest_overwritten_before_ = false;
    bool newest_rewritten_after_lap_room_ = false;
    // The adapter's timer read just before the writer's position (-1: not read).
    int timer_before_ = -1;
    // The entry taken with the last position may have been written after it; and since such a
    // pair, no read has taken messages (the first it takes follows a possible loss).
    bool writer_entry_unconfirmed_ = false;
    bool lap_while_located_ = false;
    // A read took nothing because the writer went round the whole stack while it read: what it
    // found was written over unread. The first message a later read takes follows a sure loss,
    // even where the writer then stands just after the newest message read, as a single round
    // that lost nothing would leave it.
    bool lap_while_read_ = false;
    // Where the writer stood when the last read looked at it again, after the entries.
    int writer_again_ = -1;
    uint32_t stored_while_read_ = 0;
    // A monitor's data ring; whether the data of every message a read took were written over
    // (the first message a later read takes follows a loss).
    std::unique_ptr<MonitorDataRing> data_ring_;
    bool data_lost_ = false;
    msp_Message writer_entry_{};
    int writer_entry_error_ = 0;
    // The entry after the newest message read, and that message as its entry held it.
    uint32_t next_ = 0;
    bool has_newest_ = false;
    msp_Message newest_{};
    bool newest_stood_ = false;
    bool newest_may_have_stood_ = false;
    bool first_read_ = false;
    std::function<int64_t()> since_writer_taken_;
    bool round_back_ = false;
    bool passed_end_ = false;
    FirstRead first_found_;
    int empty_writer_ = -1; // where the writer stood when a poll found the new stack empty
    // Laps told by the latch, for a terminal whose timer a synchronize starts again; the
    // readings of the writer's position: where the last read found it, and where the read that
    // found the newest message read found it.
    std::unique_ptr<StackLaps> laps_;
    uint64_t writer_noted_ = 0;
    uint64_t newest_noted_ = 0;
    bool lap_ruled_out_ = false;
    bool lap_untold_ = false;     // since the last read that found messages
    bool lap_untold_now_ = false; // for the messages of the last read
};

} // namespace trace

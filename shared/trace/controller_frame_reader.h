#pragma once
// How a watcher reads a bus controller's frame.
//
// Passes and entries. The frame has n entries; the controller writes them 0 to n-1 in
// order, one pass per frame period, or, when a pass outlasts the period, the next one 4 us
// after it (a pass starts at max(previous start + period, previous end + 4 us)). Number the
// messages the controller wrote since its start 0, 1, 2...: message s is entry s mod n of
// pass s / n, and entry p holds the newest message written to it.
//
// The writer's position. W, the number of messages written, is the completed passes times
// n plus the entry written next: the adapter keeps both (a pass count that reading does not
// consume, and the command-stack pointer, register 3). An adapter without the count (the VXI
// adapter) keeps only the pointer; there the pass comes from the controller's timer and the
// passes' schedule (trace::ControllerPassFinder), and a look it cannot vouch for marks the
// next message kept. The frame then holds messages W-n to W-1. A poll takes W, reads by
// index the messages it has not read yet, oldest first, and
// takes W again: a message whose entry the writer began to rewrite meanwhile is lost. The
// lost ones are always the oldest of the poll, so every message kept stands in the bus's
// order, each loss is one place (marked on the next message kept), and the passes that lack
// messages are counted from the messages' numbers, each pass once.
//
// Times. A time tag is the adapter's timer at the message's start, modulo a round of 65536
// ticks. Neighbouring messages of one pass are less than a round apart (a gap is at most
// 65535 us, a message a few milliseconds), so their tags give the step. From the last entry of
// a pass to the next pass the step is the rest of the period after that entry, or its length
// and 4 us when that is more: whichever of the two the tag step and the period allow. Across
// a loss, a time comes from the pass numbers, the pass interval and each entry's offset in its
// pass seen before (without a pass count, from the newest pass's start on the timer's count);
// the message's tag then fixes it to the tick. The timer starts with the controller, so times
// count from its start.

#include "framework/core/msp_wrappers.h"
#include "shared/trace/controller_pass_finder.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace trace {

class ControllerClock;
class Device;
class WatchClock;

class ControllerFrameReader {
public:
    // Made before the controller starts (the trace control prepares the trace before it
    // starts the frame): the command-stack pointer then shows where the frame's entry 0 lies.
    explicit ControllerFrameReader(Device& device);

    struct Kept {
        msp_Message message;
        uint32_t position = 0;  // the frame's entry
        uint64_t deltaUs = 0;   // after the message kept before, or after the start for the first
        bool lossBefore = false; // messages the controller sent before it were lost
    };

    // One poll: the messages written since the last, oldest first, in `out`; false when none.
    // `clock` less `originMs`: milliseconds since the watcher started, about when the
    // controller did (or just before its start command, startedWithin()). `controllerClock`
    // places the readings of the controller's timer on the rounds since its start, and learns
    // from those made while it runs.
    bool read(std::vector<Kept>& out, WatchClock& clock, qint64 originMs, ControllerClock& controllerClock);
    // The writer left the frame (a reset, another mode): the timer no longer counts from the
    // start, and no message is written any more.
    bool writerLeft() const { return left_; }
    // The controller wrote a message, as the last look at the writer found: it runs, and its
    // timer counts from its start.
    bool writerBegan() const { return known_ > 0; }
    // The controller started between the clock's origin and `ms` later (its start command
    // took that long), not at the origin.
    void startedWithin(qint64 ms) { finder_.startedWithin(int64_t(ms) * 1000); }
    // Passes of which the trace lacks one or more messages, those of the messages read but not
    // kept since the last one kept included: where no message is kept after them (the trace
    // ends while the writer goes on), no record carries their mark.
    uint64_t missedPassCount() const;
    // Passes completed since the start as far as the reads so far tell: those of the messages
    // known written or read, never more than went by (without a count, where the writer left
    // after passes no reading numbers, the fewest the entries allow).
    uint64_t passesFound() const { return std::max(known_, read_) / entries_; }
    // Without a count: the reads could not tell how many passes went by somewhere (a look that
    // counted the fewest the intervals allow, the writer gone after passes that no interval
    // seen numbers), so the passes found, and those counted lacking, may be fewer than ran.
    bool passesMayBeMore() const { return !passCountReadable_ && (countShort_ || endShort_); }
    // The same where the writer left the frame, or the last look that numbered its pass
    // counted it from one numbered short before, not from pass 0: where it stopped is not told.
    bool endUntold() const { return !passCountReadable_ && (endShort_ || countUnproven_); }
    // Whole passes the trace may hold every message of: at most one in `entries` messages kept.
    uint64_t passesKeptWhole() const { return kept_ / entries_; }
    // The library's code of a failed entry read in the last poll, 0 when none.
    int readError() const { return read_error_; }

private:
    struct Position {
        uint64_t written = 0; // W: messages written since the start
        bool gone = false;    // the writer left the frame (a reset, another mode)
    };
    struct Entry {
        uint64_t number = 0;
        msp_Message message{};
        int status = MSP_ENTRY_EMPTY;
        bool complete = false;
    };

    bool position(Position& out);
    // Without a pass count: the pass from a look at the pointer, entry 0 and the timer.
    bool positionByTimer(Position& out, int64_t nowMs);
    bool readTimer(ControllerPassFinder::TimerReading& out);
    // Whether the writer went round the frame during `look`, by the entry before the pointer
    // as read again after the pointer's second reading.
    bool lappedDuring(const ControllerPassFinder::Sighting& look,
                      const ControllerPassFinder::Sighting::Entry& newestAgain) const;
    ControllerPassFinder::Sighting::Run controllerRuns();
    bool readEntry(uint64_t number, Entry& out);
    // The writer left the frame: where it stopped, from the pass count and the entries, or
    // without a count from the entries' tags among the messages it may have written.
    bool readAfterWriterLeft(std::vector<Kept>& out);
    bool readAfterUncountedWriterLeft(std::vector<Kept>& out);
    // The same where the passes' schedule cannot number what the entries hold: a timer round or
    // more since the last look (tags a round apart are alike), passes that may stand a pass out
    // on it, or an interval that does not tell how many went by.
    bool readAfterLongSilence(std::vector<Kept>& out, int64_t sinceLookUs);
    // Entry 0 rewritten since it was kept, after a silence the schedule cannot number: the
    // passes of entry 0's message the entries allow, each entry newer (`newer`) than the one
    // kept there or as kept.
    struct PassesAllowed {
        uint64_t fewest = 0;
        uint64_t most = std::numeric_limits<uint64_t>::max();
    };
    PassesAllowed passesAllowed(const std::vector<Entry>& entries, const std::vector<bool>& newer) const;
    // Whether `message` is the one kept last at `entry` (the writer did not come back to it).
    bool holdsKept(uint32_t entry, const msp_Message& message) const;
    // Without a count: whether passes last less than half a timer round, so that the tags of
    // two entries tell which of their messages came first, within a pass or across to the next.
    bool tagsTellOrderInAPass() const;
    // Keeps the messages before `end` the writer cannot have rewritten when it may have
    // written up to `reach`.
    bool keepIntact(uint64_t reach, uint64_t end, std::vector<Kept>& out);
    void keep(const Entry& entry, std::vector<Kept>& out);
    // Microseconds after the start at which message `number` with `tag` began: its estimate
    // from the messages kept (or, `byTimer`, from the timer now), and the time the tag reads
    // nearest to it.
    int64_t estimateOf(uint64_t number, uint16_t tag, bool byTimer) const;
    // The same from where the passes stand alone: the estimate of the message after the one
    // kept last follows its tag, whatever message the tag is of.
    int64_t passEstimateOf(uint64_t number) const;
    int64_t timeOf(uint64_t number, uint16_t tag) const;
    // How far the time `tag` reads lies from where message `number` would stand on the passes
    // (which of two messages an entry holds), or from `estimateUs`.
    int64_t tagMisfit(uint64_t number, uint16_t tag) const;
    int64_t misfitOf(int64_t estimateUs, uint16_t tag) const;
    // Without a pass count: where message `number` stands on the passes' schedule, from the
    // newest pass the last look found.
    int64_t scheduledUs(uint64_t number) const;
    int64_t passInterval() const;
    int64_t offsetOf(uint32_t entry) const;
    void countMissedPasses(uint64_t firstLost, uint64_t end);
    // Every number from here on moves on by `messages` (trace::ControllerPassFinder::Found::madeUp).
    void numberOn(uint64_t messages);

    Device& device_;
    const uint32_t entries_;
    const int64_t unitUs_;
    const int64_t roundUs_; // the timer's round: 65536 ticks
    const int64_t periodUs_;
    int entry0Address_ = -1; // of the frame's entry 0; -1 unknown
    bool passCountReadable_ = true;
    ControllerPassFinder finder_;
    // The wall clock of the poll in progress, for the looks without a pass count.
    WatchClock* clock_ = nullptr;
    qint64 clockOriginMs_ = 0;
    ControllerClock* controllerClock_ = nullptr;

    uint64_t read_ = 0;  // the next message not yet read
    uint64_t known_ = 0; // messages known written (the last W taken)
    bool countShort_ = false; // without a count: passes went by that no reading numbered
    bool endShort_ = false;   // the same after the last look, where the writer left
    bool countUnproven_ = false; // no look told the count from pass 0 since one counted short
    uint16_t rawPasses_ = 0;
    uint64_t passes_ = 0;
    int64_t positionMs_ = 0; // when `known_` was taken
    qint64 positionClockUs_ = 0; // the same on the watcher's clock
    bool doubtful_ = false;  // a reading that could not tell what it lost: the next kept is marked
    bool left_ = false;
    // Once the writer left the frame where the passes since the last look are not told: the
    // latest time a message kept then may stand for; -1 otherwise.
    int64_t latestUs_ = -1;
    // The timer at this poll, and the controller's time then by the timer and the clock.
    bool timerKnown_ = false;
    uint16_t timerNow_ = 0;
    int64_t nowUs_ = 0;

    // The newest message kept, and where its pass began.
    int64_t lastKept_ = -1;
    int64_t lastTimeUs_ = 0;
    uint16_t lastTag_ = 0;
    int64_t passStartUs_ = 0;
    int64_t passStartOf_ = -1; // the pass whose start passStartUs_ is
    bool passStartSeen_ = false; // its entry 0 was kept
    bool unbroken_ = false;      // and every message after it
    // Each entry's offset in its pass and the interval between pass starts, as last seen.
    std::vector<int64_t> offsets_;
    int64_t intervalUs_ = -1;
    // The message last kept at each entry, and its number: tells a rewritten entry once the
    // writer's position is gone.
    std::vector<int64_t> keptNumber_;
    std::vector<msp_Message> keptMessage_;

    uint64_t missed_passes_ = 0;
    uint64_t kept_ = 0; // messages kept since the start
    uint64_t numbered_on_ = 0; // messages numbered on so far
    int64_t lastMissedPass_ = -1;
    int read_error_ = 0;
};

} // namespace trace

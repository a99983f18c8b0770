#pragma once
// The watcher threads of running devices. Every millisecond, or every few while the
// adapter's stack allows (trace::pollIntervalUs), a watcher reads the messages
// that appeared on the adapter's command stack since its last poll, times them from the
// adapter's time tags, marks roll-overs and superseded data, hands each message to the
// device's statistics holder and stores it in the trace:
//  - trace::TraceCollector appends every message to a growing trace (the trace file);
//  - trace::UpdateStackTrace keeps a stack trace equal to the adapter's stack ring.
//
// A poll first reads the new messages from the adapter into a batch, without any lock,
// then stores the batch. Lock order while storing: the holder's lock, then the trace's
// mutex (then, inside the collector, the collector's). dataChanged() is emitted after
// both were released.
//
// Times of a terminal's or a monitor's messages: every poll reads the adapter's timer between
// two readings of the wall clock, and the timer is counted on across its rounds from those
// readings (trace::TimerRounds); each message stands on that count where its time tag and
// the newest message's age at the poll put it. A poll held up for longer than a round
// (the process stopped, a loaded machine) thus costs nothing while the bus kept talking;
// where the rounds cannot be told, the first message after the place is marked, and so is each
// message of that batch after a step long enough to hide a round. A guess never carries over:
// the batches after it stand where the readings that follow place them.
// Which messages are new, in what order, and where messages were lost is told by
// trace::CommandStackReader from where the stack's writer stands, never from time tags; the
// writer's position is taken just before the timer, so every message of a batch is older
// than that reading of the timer, and newer than the one of the poll before. So no time
// steps back or jumps without the mark, and no entry is stored twice.
//
// A bus controller's frame is read by trace::ControllerFrameReader, which knows from the
// adapter which messages its passes wrote since the last poll.

#include "shared/trace/buffer_rewrites.h"
#include "shared/trace/command_stack_reader.h"
#include "shared/trace/controller_clock.h"
#include "shared/trace/controller_frame_reader.h"
#include "shared/trace/count_on_clock.h"
#include "shared/trace/message.h"
#include "shared/trace/stat_collector_holder.h"
#include "shared/trace/timer_rounds.h"
#include "shared/trace/watch_clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace trace {
class Device;
class GrowingTrace;
class StackTrace;
class Trace;
struct Message;
} // namespace trace

class MTTraceWatcher : public QThread {
    Q_OBJECT
public:
    // Takes ownership of the device; `holder` may be null (then nobody is fed), `clock`
    // may be null (then the steady clock is used) and stays the caller's.
    MTTraceWatcher(trace::Trace* trace, trace::Device* device, StatCollectorHolder* holder,
                   trace::WatchClock* clock = nullptr);
    ~MTTraceWatcher() override;

    // Ends the thread after one last poll and waits for it, without a time limit.
    void stop();

    // One poll; true when at least one new message was handled.
    virtual bool handleNewMsgs();
    // Zeroes the poll clock and the message clock, and takes the first look at a terminal's or
    // a monitor's adapter: its timer, where the writer of its new stack begins and whether
    // anything was written yet. startAfterTheDevice() does it as the device starts; the thread
    // does it when it starts unless it was done. (A thread that a loaded machine starts late
    // would otherwise put a controller's times a timer round early, or first see a stack that
    // a burst had filled meanwhile and could not tell one round of the stack from more.)
    void startClocks();
    // Starts the clocks (startClocks()) and then the thread, once the device runs. A bus
    // controller's times count from its start by the watcher's clock, which then begins here
    // (or just before the start command, runDeviceStart()) rather than when the thread first
    // runs: on a loaded machine that may be a good while later, and the controller's timer
    // went on meanwhile (a thread first run 136 ms after the start put every time tag of the
    // 2 us timer a whole round of 131 ms early).
    void startAfterTheDevice(QThread::Priority priority);
    // Gives the device its start command (`startCommand`) between two readings of the
    // watcher's clock. A bus controller's start then lies between them, not at
    // startAfterTheDevice(): a loaded machine may hold the caller between the two. The command
    // itself may be held as long: the start lies where the readings of the timer place it
    // within them, and the rounds of every later reading count from there (trace::
    // ControllerClock); counted from the readings' bound before a hold of half a round or more,
    // every time stood a round late. A command held about a round or more leaves the round
    // unsure.
    void runDeviceStart(const std::function<void()>& startCommand);
    // Starts the thread before the device runs and returns once it runs: it waits for
    // startAfterTheDevice() (which then only wakes it) before its first poll, or for stop().
    // A loaded machine may run a new thread some hundreds of milliseconds after its start,
    // longer than a controller's frame or a small stack lasts: the device's first messages
    // would be written over before the thread read them.
    void startBeforeTheDevice(QThread::Priority priority);
    // One poll as the thread makes it, without its wait: the poll, the trace's
    // dataChanged() when it handled messages (the thread tells the trace's readers at most
    // every 100 ms), and the restart of the poll clock.
    void pollOnce();

    trace::Device& device() { return *device_; }
    // Reads of the next message that the library refused with an error.
    uint64_t readErrorCount() const { return read_errors_.load(); }
    // Places where messages were lost (the adapter's stack ran over): roll-over marks placed.
    uint64_t lossCount() const { return losses_.load(); }
    // A bus controller's passes of which the trace lacks one or more messages.
    uint64_t missedPassCount() const { return missed_passes_.load(); }
    // A bus controller's passes completed since its start, as far as the reader of its frame
    // found them (the messages it knows written): read from any thread.
    uint64_t controllerPassesFound() const { return controller_passes_.load(); }
    // The reader of a controller's frame on an adapter without a count of passes could not tell
    // how many passes went by somewhere: the passes found and those missed are the least there
    // may have been.
    bool controllerPassesMayBeMore() const { return controller_passes_may_be_more_.load(); }
    // Of those, the passes after its last look, where the writer left the frame, were not told.
    bool controllerEndUntold() const { return controller_end_untold_.load(); }
    // Whole passes of a controller's frame its trace may hold every message of, at most.
    uint64_t controllerPassesKeptWhole() const { return controller_passes_kept_.load(); }

signals:
    // A failure, from the watcher's thread; the thread goes on polling.
    void error(QString msg);

protected:
    void run() override;
    // Times and stores one message; may clear `rollOver` once the mark is placed.
    virtual bool handleMsg(trace::Message& message, bool& rollOver) = 0;
    // Sets the superseded mark on the stored record at `index` (the one takeDataBuffer() was
    // given); false when the trace failed.
    virtual bool markSuperseded(int index) = 0;
    // Every record of a poll is stored: still under the trace's lock, so that a reader sees the
    // trace's new records only together with what places them (a ring's start, its base time).
    virtual void batchStored() {}
    // How many records, from the stored record at `index` to the newest, the trace holds.
    virtual uint32_t recordsFrom(int index) const = 0;
    // The record at `index` is `message`, just stored: the earlier record of this poll whose data
    // buffer it wrote again (to be marked superseded), or -1.
    int takeDataBuffer(const trace::Message& message, int index);

    // Microseconds from the previous timed message of a terminal or a monitor to `message`,
    // on the timer's count of rounds.
    uint64_t messageDelta(const trace::Message& message);
    // The same, once for each message stored, in the order stored; a bus controller's
    // messages come timed from its frame's reader, which sets `rollOver` when messages
    // were lost before this one.
    uint64_t timeMessage(const trace::Message& message, bool& rollOver);

    // A terminal's or a monitor's first message: messages may have been lost before it (the
    // stack went round before it was first read, and more than once or to elsewhere).
    bool lostBeforeFirst();

    // Whether stop() was asked for: the poll running then is the thread's last.
    bool stopRequested();

    // Wall time (microseconds since the epoch) of a terminal's or a monitor's newest message timed.
    int64_t newestWallUs();
    // The message being handled stands where the time since the one before is not told (a
    // terminal's timer started again by a synchronize): it is marked, though nothing was lost.
    bool untimed() const { return current_untimed_; }
    // A moment (milliseconds since the epoch) in local time at the offset the computer's clock
    // had when the watcher was made. Local time made or read in the watcher's thread would
    // consult the time zone while other threads do: now and then it came out invalid.
    QDateTime localTimeAt(qint64 msSinceEpoch) const;
    // Wall time (microseconds since the epoch) the message being handled began on the bus:
    // a terminal's or a monitor's; a controller's is the poll's.
    int64_t messageWallUs();
    // Wall time (microseconds since the epoch) of the moment a bus controller's times count from:
    // when its timer read 0, its start, as its start command and the readings of its timer
    // while it ran place it (trace::ControllerClock).
    int64_t controllerStartWallUs();
    // A bus controller's: microseconds from its start to the newest message timed.
    uint64_t controllerTimeUs() const { return controller_time_us_; }

    trace::Trace* trace_;
    std::unique_ptr<trace::Device> device_;
    // A bus controller's: where its start lies, the moment its times count from.
    trace::ControllerClock controller_clock_;
    uint64_t controller_time_us_ = 0;
    std::atomic<uint64_t> losses_{0};
    std::atomic<uint64_t> missed_passes_{0};
    std::atomic<uint64_t> controller_passes_{0};
    std::atomic<bool> controller_passes_may_be_more_{false};
    std::atomic<bool> controller_end_untold_{false};
    std::atomic<uint64_t> controller_passes_kept_{0};
    // The time tag of the newest message timed.
    uint64_t ltag_ = 0;

private:
    // The message clock: milliseconds since startClocks(); last() is the latest reading.
    uint64_t clockNow();

    struct Read {
        trace::Message message;
        uint32_t position;
        // Age on the adapter's timer at the batch's end, from the newest message's age and
        // the ticks from this message to the newest (a lapped batch may span more than a
        // timer period, which the timer alone cannot tell).
        uint64_t age = 0;
        // Entries between the message before and this one were lost.
        bool lossBefore = false;
        // A terminal's or a monitor's: where it stands on the timer's count (TimerRounds).
        int64_t atUs = 0;
        // Its time after the message before is not told.
        bool untimed = false;
    };

    // A terminal's or a monitor's poll: the timer between two wall readings, counted on, and
    // just before it, when `locateWriter`, where the stack's writer stands.
    void readTimerRounds(bool locateWriter = false);
    // One reading of the adapter's timer, and the watcher's clock just before and after it.
    struct TimerReading {
        uint16_t timer = 0;
        bool read = false; // the library read it without an error
        qint64 beforeUs = 0;
        qint64 afterUs = 0;
    };
    TimerReading readTimer();
    // The timer and the wall clock in microseconds just before and after it.
    void readTimerFinely();
    // Reads the timer again while the readings place the count only loosely on the watcher's
    // clock (trace::CountOnClock).
    void narrowCountOnClock();
    // The same for a bus controller's start (trace::ControllerClock).
    void narrowControllerStart();
    // Marks the place where the stack may have been written round unseen since the last poll
    // (`batchRead`: on the batch's first message, else on the next message read).
    void markUnseenLaps(bool batchRead);
    // Whether the batch is the first the stack held and holds all that was written since a
    // poll found the stack empty, or may not where its time cannot tell, or surely not.
    enum class FirstBatch { NotFirst, Whole, Untold, Lost };
    FirstBatch firstBatchFound();
    // Where the first batch's own entries cannot tell: by the adapter's latch of the writer
    // passing the stack's end.
    FirstBatch byTheLatch();
    // The batch, read after the writer went round the stack from where the check before found
    // it, cannot have come after a round more.
    bool noRoundMoreFits() const;
    // Places the batch on the timer's count, its messages no earlier than `afterUs`; marks its
    // first message where the rounds before it are not told.
    void placeBatch(int64_t afterUs);
    // A synchronize stored after the writer's position was taken may have started the timer
    // again before it was read: where the reading would place it fits its bounds.
    bool synchronizeMayHaveRestartedTheTimer();
    bool cacheLatchedByUs() const;
    // A pass of the stack's end latched since the check before may be one the messages of this
    // read, or of the read before, made themselves (not a round unseen).
    bool latchMayBeTheReadsOwn() const;
    bool latchMayMissAPass() const;
    // Reads a terminal's or a monitor's new messages into batch_, oldest first; false when
    // there are none.
    bool readBatch();
    // Marks the records of the batch stored before whose data buffer a message of batch_ may have
    // written before they were read (trace::BufferRewrites).
    bool markRewrittenBeforeTheirRead();
    // Keeps the trace's readers from listing the records whose words the next batch is still to
    // confirm or mark: from the oldest of them on (a reader lists records in order).
    void holdBackUnconfirmed();
    // The run is over: no batch will confirm the newest records any more, so readers list them
    // all, also when the last poll read nothing or failed; those whose words are still not
    // confirmed carry the superseded mark.
    void listHeldBackRecords();
    // The same for a bus controller's frame.
    bool readControllerBatch();
    // The adapter's timer and the clocks, once a batch was read.
    void readTimerAndClocks();
    int64_t wallUsAt(qint64 clockUs);
    // Every message's age, from the newest message's age on the timer.
    void setAges();
    // Age of a time tag on the adapter's timer at the end of the batch's reading.
    uint64_t ageOf(uint16_t tag) const;

    int period_;
    int utc_offset_seconds_; // of local time when the watcher was made
    StatCollectorHolder own_holder_;
    StatCollectorHolder* holder_;
    trace::SteadyClock steady_;
    trace::WatchClock* clock_;
    bool clocks_started_ = false;
    qint64 previous_poll_end_ = 0;
    qint64 clock_origin_ = 0;
    uint64_t clock_last_ = 0;
    // A bus controller's frame: its own reader.
    std::unique_ptr<trace::ControllerFrameReader> controller_;
    std::vector<trace::ControllerFrameReader::Kept> controller_batch_;
    // The controller's message being handled, as its reader timed it.
    const trace::ControllerFrameReader::Kept* current_kept_ = nullptr;
    std::atomic<uint64_t> read_errors_{0};

    std::vector<Read> batch_;
    trace::BufferRewrites rewrites_;
    uint32_t next_pos_ = 0;
    // The adapter's timer and the message clock at the end of the batch's reading.
    bool timer_known_ = false;
    uint16_t timer_now_ = 0;
    uint64_t batch_ms_ = 0;
    int64_t poll_wall_us_ = 0;
    uint64_t newest_age_us_ = 0;

    // A terminal's or a monitor's stack, read by where its writer stands; its timer counted
    // across its rounds; the last message placed.
    std::unique_ptr<trace::CommandStackReader> stack_reader_;
    std::unique_ptr<trace::TimerRounds> rounds_;
    // Where that count stands on the watcher's clock, as every reading of the timer narrows it.
    trace::CountOnClock count_on_clock_;
    // The count's rounds since the last batch are a guess (a reading of the timer failed, or
    // its wall readings lay too far apart).
    bool rounds_unsure_ = false;
    // The last batch's newest message stood on such a guess, or before the count (placed after the
    // message before it where the count would put the batch before that), or its age may hide rounds
    // (a batch whose rounds are not told): the step to the next message is not told. The first two,
    // and the third, as the batch was placed.
    bool newest_on_guess_ = false;
    bool newest_count_guessed_ = false;
    bool newest_rounds_untold_ = false;
    // The latest the last batch's newest message may stand on the count (as old as the reading
    // says): no round of the stack unseen is ruled out after it.
    int64_t newest_latest_us_ = 0;
    // The stack was written round unseen, as the tags and the latch tell: the next message
    // read is marked and counted. Where the tags cannot tell: it is marked only.
    bool lap_lost_ = false;
    bool lap_untold_ = false;
    // On the count, the writer's position was last taken after the first and before the
    // second, the entry before it before the third; the first as it stood at the last poll
    // that read the stack (the next batch's messages came after it; a failed read takes
    // nothing, the next one reads from there).
    int64_t writer_read_after_us_ = 0;
    qint64 writer_taken_wall_us_ = 0; // on the watcher's clock
    qint64 writer_located_wall_us_ = 0; // by then the writer's position was taken
    int64_t writer_read_before_us_ = 0;
    int64_t writer_entry_before_us_ = 0;
    int64_t checked_writer_after_us_ = 0;
    // The first batch tells itself whether messages may be missing before it (not the
    // adapter's latch that the stack went round).
    bool first_batch_told_ = false;
    // The adapter latched that the writer passed the stack's end: ever, since the last read of
    // the stack took the writer's position, and in the reads after that one's own.
    bool went_round_ever_ = false;
    // The same, read again before the writer's position was taken again in a poll.
    bool latched_while_located_ = false;
    // When the latch was last read before the writer's position was taken: the clock read just
    // before it, so that a thread held after the reading only makes the reading look older.
    qint64 latch_read_us_ = 0;
    bool went_round_since_check_ = false;
    bool went_round_after_check_ = false;
    // The same since the last batch was placed, but where the messages read account for it.
    bool went_round_since_batch_ = false;
    // The last read's messages include the stack's last entry, and so did the read before's:
    // the writer passed the stack's end writing them. The adapter latches that pass as it would
    // a round unseen, during the read or (for the read before) after its reading of the latch.
    bool batch_passed_end_ = false;
    bool previous_passed_end_ = false;
    bool has_last_at_ = false;
    int64_t last_at_us_ = 0;
    uint16_t last_at_tag_ = 0;
    int64_t current_at_us_ = 0;
    bool current_untimed_ = false;
    qint64 timer_before_us_ = 0;
    qint64 timer_after_us_ = 0;

    QMutex stop_mutex_;
    QWaitCondition stop_wake_;
    bool stop_ = false;
    // Started before the device (startBeforeTheDevice()): whether the thread runs, and whether
    // the device does, so that it may poll. Under stop_mutex_.
    bool started_early_ = false;
    bool thread_runs_ = false;
    bool device_runs_ = false;
};

namespace trace {

// Appends every message to a growing trace. A failed write stops the recording: the
// file keeps every complete record and the run is marked incomplete.
class TraceCollector : public MTTraceWatcher {
    Q_OBJECT
public:
    TraceCollector(GrowingTrace* trace, Device* device, StatCollectorHolder* holder, WatchClock* clock = nullptr);
    ~TraceCollector() override;

    bool handleNewMsgs() override;
    // True after a write failed: the trace ends before the run did.
    bool incomplete() const { return incomplete_.load(); }

protected:
    bool handleMsg(Message& message, bool& rollOver) override;
    bool markSuperseded(int index) override;
    uint32_t recordsFrom(int index) const override;

private:
    bool failed();

    GrowingTrace* growing_;
    // Since the buffered records last went to the file.
    QElapsedTimer flushed_;
    uint64_t last_time_ = 0;
    std::atomic<bool> incomplete_{false};
};

// Keeps in a stack trace the newest records kept, as many as the adapter's stack holds, in the
// bus's order.
class UpdateStackTrace : public MTTraceWatcher {
    Q_OBJECT
public:
    UpdateStackTrace(StackTrace* trace, Device* device, StatCollectorHolder* holder, WatchClock* clock = nullptr);
    ~UpdateStackTrace() override;

protected:
    bool handleMsg(Message& message, bool& rollOver) override;
    bool markSuperseded(int index) override;
    void batchStored() override;
    uint32_t recordsFrom(int index) const override;

private:
    // The base time: the time of the oldest entry, from the newest entry's time.
    void anchorBaseTime();

    StackTrace* ring_;
    // The sum of every entry's delta, kept from the first anchoring of the full ring on.
    uint64_t fullRingSum_ = 0;
    bool fullRingSumKnown_ = false;
    // Microseconds since the epoch of the newest entry and of the oldest (the base time),
    // from the first anchoring on: each entry keeps its time as older ones leave.
    bool anchored_ = false;
    // The ring position the next record kept takes: records fill the ring in the order kept,
    // from position 0, and once it is full each replaces the oldest.
    uint32_t next_slot_ = 0;
    int64_t newestUs_ = 0;
    int64_t baseUs_ = 0;
};

// Hands the watcher's failures to the user (Output::error) in the thread of `context`.
void reportErrorsToUser(MTTraceWatcher& watcher, QObject* context);

} // namespace trace

#include "shared/trace/trace_watcher.h"

#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/bus_words.h"
#include "framework/core/device_cash.h"
#include "framework/core/msp_error.h"
#include "framework/core/msp_wrappers.h"
#include "shared/trace/device.h"
#include "shared/trace/poll_schedule.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/trace.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QtDebug>

#include <algorithm>
#include <cmath>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The nice value asked for when real-time scheduling is refused (or the nearest to it
// that RLIMIT_NICE allows).
constexpr int kWatcherNice = -10;
constexpr int kTimeTagRegister = 5;
// Wall readings around a timer reading this close bound its moment well enough; farther
// apart (the thread stopped between them), the reading is made again, this often at most.
constexpr qint64 kCloseWallReadingsMs = 5;
constexpr int kTimerReadingAttempts = 3;
// Readings of a timer that a synchronize may start again, until one lies within a tick.
constexpr int kFineTimerAttempts = 4;
constexpr int kUsbBus = 2;
// The count of the timer placed on the watcher's clock closer than this (beyond a tick) dates
// messages as well as the timer tells them; placed more loosely (the readings held up), the timer
// is read again, this often at most.
constexpr int64_t kCloseCountUs = 100;
constexpr int kNarrowingReadings = 3;
// The wall clock read between two readings of the watcher's clock this close stands for the
// moment between them; farther apart (the thread held between them), it is read again, this often
// at most, and the closest pair stands.
constexpr qint64 kCloseWallUs = 50;
constexpr int kWallReadingAttempts = 4;
// How often at most a running watcher tells the trace's readers of new messages.
constexpr qint64 kNewsIntervalMs = 100;
// How long appended records may wait in the trace file's buffer.
constexpr qint64 kFlushIntervalMs = 100;
// The longest a terminal takes to answer.
constexpr int64_t kLongestResponseUs = 14;
constexpr int kBroadcastAddress = 31;

// The longest a synchronize with command word `command` lasts on the bus: its command word, the
// data word of one that carries it, and the terminal's answer unless it was broadcast.
int64_t longestSynchronizeUs(uint16_t command)
{
    constexpr int64_t kWordUs = int64_t(trace::kCommandWordUs);
    const bool broadcast = (command >> 11) == kBroadcastAddress;
    return kWordUs * (1 + cw_word_count(command)) + (broadcast ? 0 : kLongestResponseUs + kWordUs);
}

QString libraryText(int code)
{
    return to_qstring(msp::error_text(code));
}

// Puts the calling thread ahead of ordinary threads where the system allows it: the
// adapter's stack lasts some tens of milliseconds at the bus's full rate, and a loaded
// machine may leave an ordinary thread waiting longer. Round-robin real-time scheduling at
// its lowest priority when the process may use it, else a lower nice value when the
// limits allow, else nothing: the watcher then runs as an ordinary thread. Returns
// whether the thread runs real-time.
bool raiseWatcherPriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
        return true;
    const pid_t thread = pid_t(syscall(SYS_gettid));
    for (int nice = kWatcherNice; nice < 0; ++nice)
        if (setpriority(PRIO_PROCESS, id_t(thread), nice) == 0)
            break;
    return false;
}

} // namespace

MTTraceWatcher::MTTraceWatcher(trace::Trace* trace, trace::Device* device, StatCollectorHolder* holder,
                               trace::WatchClock* clock)
    : trace_(trace),
      device_(device),
      controller_clock_(int64_t(device->timerUnit())),
      period_(trace_poll_period(device->handle())),
      utc_offset_seconds_(QDateTime::currentDateTime().offsetFromUtc()),
      holder_(holder != nullptr ? holder : &own_holder_),
      clock_(clock != nullptr ? clock : &steady_),
      rewrites_(*device),
      count_on_clock_(int64_t(device->timerUnit()))
{
    if (device->mode() == trace::kBcMode)
        controller_ = std::make_unique<trace::ControllerFrameReader>(*device);
    else
        rounds_ = std::make_unique<trace::TimerRounds>(device->timerUnit(), device->timerMovesAtSync());
}

MTTraceWatcher::~MTTraceWatcher()
{
    stop();
}

void MTTraceWatcher::stop()
{
    {
        QMutexLocker lock(&stop_mutex_);
        stop_ = true;
        stop_wake_.wakeAll(); // the thread may be waiting for its next poll
    }
    wait();
}

bool MTTraceWatcher::stopRequested()
{
    QMutexLocker lock(&stop_mutex_);
    return stop_;
}

void MTTraceWatcher::startClocks()
{
    clocks_started_ = true;
    DeviceCash* cash = device_->cash();
    if (cash != nullptr && cash->is_auto_update_on())
        cash->refresh();
    previous_poll_end_ = clock_->nowMs();
    clock_origin_ = previous_poll_end_;
    clock_last_ = 0;
    if (device_->mode() == trace::kBcMode) {
        if (controller_clock_.commandTimed()) {
            clock_origin_ = controller_clock_.commandFromMs();
            controller_->startedWithin(controller_clock_.commandToMs() - controller_clock_.commandFromMs());
        }
        // The controller's timer starts with the start command, somewhere within it (where none
        // was timed, about now).
        controller_clock_.startedAbout(clock_origin_ * 1000);
        return;
    }
    // The count starts here: whatever the first poll reads came (about) after this reading.
    rounds_ = std::make_unique<trace::TimerRounds>(device_->timerUnit(), device_->timerMovesAtSync());
    rounds_unsure_ = false;
    newest_on_guess_ = false;
    newest_latest_us_ = 0;
    count_on_clock_.restart();
    lap_lost_ = false;
    went_round_since_batch_ = false;
    has_last_at_ = false;
    stack_reader_ = std::make_unique<trace::CommandStackReader>(*device_, [this] { return int64_t(clock_->nowUs()); });
    if (cacheLatchedByUs())
        cash->refresh();
    readTimerRounds(true);
    stack_reader_->noteWhetherEmpty();
    checked_writer_after_us_ = writer_read_after_us_;
}

void MTTraceWatcher::startAfterTheDevice(QThread::Priority priority)
{
    startClocks();
    if (!started_early_) {
        start(priority);
        return;
    }
    QMutexLocker lock(&stop_mutex_);
    device_runs_ = true;
    stop_wake_.wakeAll();
}

void MTTraceWatcher::runDeviceStart(const std::function<void()>& startCommand)
{
    const qint64 fromUs = clock_->nowUs();
    const qint64 from = clock_->nowMs();
    startCommand();
    const qint64 to = clock_->nowMs();
    controller_clock_.commandGiven(from, to, fromUs, clock_->nowUs());
}

void MTTraceWatcher::startBeforeTheDevice(QThread::Priority priority)
{
    started_early_ = true;
    start(priority);
    QMutexLocker lock(&stop_mutex_);
    while (!thread_runs_ && isRunning()) // not running: the thread could not be made
        stop_wake_.wait(&stop_mutex_, 10);
}

uint64_t MTTraceWatcher::clockNow()
{
    clock_last_ = uint64_t(qMax<qint64>(0, clock_->nowMs() - clock_origin_));
    return clock_last_;
}

void MTTraceWatcher::run()
{
    const bool realTime = raiseWatcherPriority();
    {
        QMutexLocker lock(&stop_mutex_);
        thread_runs_ = true;
        stop_wake_.wakeAll();
        while (started_early_ && !device_runs_ && !stop_)
            stop_wake_.wait(&stop_mutex_);
        if (started_early_ && !device_runs_)
            return; // stopped before the device ran: nothing to read
    }
    if (!clocks_started_)
        startClocks();
    // Polls start an interval apart: the wait is what is left of the interval after the
    // poll's own work, measured finer than a millisecond (whole milliseconds counted from
    // the end of the previous poll would include its wait and make every other poll follow
    // at once). The interval is as long as the adapter's stack allows at any traffic.
    const qint64 intervalUs = trace::pollIntervalUs(device_->fillTimeUs(), qint64(period_) * 1000);
    QElapsedTimer pollTimer;
    // The views redraw at most every 100 ms whatever they are told: the trace's news go to
    // them at most every kNewsIntervalMs, not at every poll that brought messages (each a
    // wake-up of the GUI thread).
    QElapsedTimer told;
    bool news = false;
    const auto poll = [&](bool last) {
        news = handleNewMsgs() || news;
        previous_poll_end_ = clock_->nowMs();
        if (news && (last || !told.isValid() || told.hasExpired(kNewsIntervalMs))) {
            emit trace_->dataChanged();
            told.start();
            news = false;
        }
    };
    for (;;) {
        {
            QMutexLocker lock(&stop_mutex_);
            if (stop_) {
                lock.unlock();
                // Messages completed since the last poll belong to the run: without this poll
                // a run that ends between two polls would lose its last messages.
                poll(true);
                listHeldBackRecords();
                return;
            }
        }
        pollTimer.start();
        poll(false);
        const qint64 tookUs = pollTimer.nsecsElapsed() / 1000;
        if (tookUs <= intervalUs) {
            // Woken at once by stop().
            QMutexLocker lock(&stop_mutex_);
            QDeadlineTimer deadline(Qt::PreciseTimer);
            deadline.setPreciseRemainingTime(0, (intervalUs - tookUs) * 1000, Qt::PreciseTimer);
            if (!stop_)
                stop_wake_.wait(&stop_mutex_, deadline);
        } else if (device_->busType() == kUsbBus) { // an overdue poll must not flood the USB bus
            msleep(1);
        } else if (realTime) { // a real-time thread that never slept would shut out its core's others
            usleep(50);
        }
    }
}

void MTTraceWatcher::pollOnce()
{
    if (handleNewMsgs())
        emit trace_->dataChanged();
    previous_poll_end_ = clock_->nowMs();
}

bool MTTraceWatcher::cacheLatchedByUs() const
{
    DeviceCash* cash = device_->cash();
    return cash != nullptr && cash->is_active() && !cash->is_auto_update_on();
}

void MTTraceWatcher::readTimerRounds(bool locateWriter)
{
    // A reading whose wall readings lie far apart (the thread was stopped between them) bounds
    // the timer's moment too loosely: it is made again, a few times at most. The writer's
    // position, when asked for, is taken just before the timer: every message written before
    // it is older than this reading of the timer. Both close together also keep the writer
    // from going round the stack between its position and the entry taken with it.
    qint64 before = 0;
    qint64 after = 0;
    qint64 beforeUs = 0;
    qint64 locatedUs = 0;
    qint64 enteredUs = 0;
    latched_while_located_ = false;
    for (int attempt = 0; attempt < kTimerReadingAttempts; ++attempt) {
        // The writer's position taken again comes after the poll's reading of the adapter's
        // latch of the writer passing the stack's end: a pass made since (during a hold that
        // made the readings too loose) is read with it, or a first batch read after the writer
        // went round would not know it.
        if (locateWriter && attempt > 0) {
            latch_read_us_ = clock_->nowUs();
            latched_while_located_ = device_->stackWentRound(!cacheLatchedByUs()) || latched_while_located_;
        }
        before = clock_->nowMs();
        beforeUs = clock_->nowUs();
        if (locateWriter)
            stack_reader_->locateWriter();
        locatedUs = clock_->nowUs();
        if (locateWriter)
            stack_reader_->takeWriterEntry();
        enteredUs = clock_->nowUs();
        readTimerFinely();
        after = clock_->nowMs();
        // Held between the writer's position and the entry taken with it, the writer may have
        // gone round the stack: the pair is taken again.
        const auto passedTheEnd = [this] {
            latch_read_us_ = clock_->nowUs();
            const bool passed = device_->stackWentRound(!cacheLatchedByUs());
            latched_while_located_ = latched_while_located_ || passed;
            return passed;
        };
        if (locateWriter &&
            !stack_reader_->writerEntryConfirmed(timer_now_, timer_known_, timer_after_us_ - beforeUs, passedTheEnd))
            continue;
        if (!timer_known_ || after - before <= kCloseWallReadingsMs)
            break;
    }
    batch_ms_ = uint64_t(qMax<qint64>(0, after - clock_origin_));
    clock_last_ = batch_ms_;
    poll_wall_us_ = wallUsAt(timer_before_us_);
    if (!timer_known_) {
        rounds_unsure_ = true; // the rounds until the next reading are not told
        rounds_->notRead();
        return;
    }
    const bool roundsTold = rounds_->read(timer_now_, before, after, timer_before_us_, timer_after_us_);
    if (!roundsTold)
        rounds_unsure_ = true;
    // A count whose rounds since the reading before are a guess, or that went by the wall clock
    // (the timer was started again), or that was set again where the guess was settled, stands anew
    // against the clock.
    if (!roundsTold || rounds_->jumped() || rounds_->settledAGuess())
        count_on_clock_.restart();
    // The check before took the writer's position on a guessed count: the messages read now came
    // after it, where the wall clock puts it on the count as settled now.
    if (rounds_->settledAGuess())
        checked_writer_after_us_ = rounds_->nowUs() - std::max<qint64>(0, timer_after_us_ - writer_taken_wall_us_);
    count_on_clock_.read(rounds_->nowUs(), timer_before_us_, timer_after_us_);
    narrowCountOnClock();
    // The writer's position was taken between `beforeUs` and `locatedUs`, the entry before it
    // by `enteredUs`: on the count, a wall reading lies no more than the time from it to the
    // end of the timer's reading before now, and no less than the time to that reading's start.
    const auto onCount = [this](qint64 wallUs, qint64 timerWallUs) {
        return rounds_->nowUs() - std::max<qint64>(0, timerWallUs - wallUs);
    };
    writer_taken_wall_us_ = beforeUs;
    writer_located_wall_us_ = locatedUs;
    writer_read_after_us_ = onCount(beforeUs, timer_after_us_);
    // The adapter's timer, read just before the position, bounds it closer where the thread was
    // held between the clock's reading and the position's (a hold shorter than the readings'
    // limit is not taken again): a tick early, as a message begun in the same tick may still
    // have been stored before the position was read.
    const int timerBeforeWriter = locateWriter ? stack_reader_->timerBeforeWriter() : -1;
    if (timerBeforeWriter >= 0 && !device_->timerMovesAtSync() && timer_after_us_ - beforeUs < rounds_->roundUs() / 2)
        writer_read_after_us_ =
            std::max(writer_read_after_us_,
                     rounds_->nowUs() - rounds_->ageOf(uint16_t(timerBeforeWriter)) - int64_t(device_->timerUnit()));
    writer_read_before_us_ = onCount(locatedUs, timer_before_us_);
    writer_entry_before_us_ = onCount(enteredUs, timer_before_us_);
}

MTTraceWatcher::TimerReading MTTraceWatcher::readTimer()
{
    TimerReading reading;
    reading.beforeUs = clock_->nowUs();
    msp_GetLastError();
    reading.timer = uint16_t(msp_ReadReg(device_->handle(), kTimeTagRegister));
    reading.read = msp_GetLastError() == 0;
    reading.afterUs = clock_->nowUs();
    return reading;
}

void MTTraceWatcher::readTimerFinely()
{
    // A terminal whose timer a synchronize starts again is timed across it by the wall clock
    // between two readings: each reading is taken again (a few times at most) until the wall
    // readings around it lie within a tick of each other.
    const int attempts = device_->timerMovesAtSync() ? kFineTimerAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const TimerReading reading = readTimer();
        timer_before_us_ = reading.beforeUs;
        timer_now_ = reading.timer;
        timer_known_ = reading.read;
        timer_after_us_ = reading.afterUs;
        if (!timer_known_ || timer_after_us_ - timer_before_us_ <= qint64(device_->timerUnit()))
            return;
    }
}

void MTTraceWatcher::narrowCountOnClock()
{
    // The poll's reading was held up, and so were those before since the count last stood anew
    // (the first of a run, say): the timer is read again while the place is loose. Not a timer
    // that a synchronize may start again, which such a reading could not tell from one running on.
    if (device_->timerMovesAtSync())
        return;
    const int64_t unitUs = int64_t(device_->timerUnit());
    for (int attempt = 0; attempt < kNarrowingReadings && count_on_clock_.widthUs() > kCloseCountUs + unitUs;
         ++attempt) {
        const TimerReading reading = readTimer();
        // Less than half a round after the poll's reading, its ticks since tell the count.
        if (!reading.read || reading.afterUs - timer_before_us_ >= rounds_->roundUs() / 2)
            return;
        count_on_clock_.read(rounds_->nowUs() + int64_t(uint16_t(reading.timer - timer_now_)) * unitUs,
                             reading.beforeUs, reading.afterUs);
    }
}

void MTTraceWatcher::placeBatch(int64_t afterUs)
{
    std::vector<uint16_t> tags;
    std::vector<bool> movedTimer;
    bool synchronized = false;
    tags.reserve(batch_.size());
    for (const Read& r : batch_) {
        tags.push_back(r.message.timeTag);
        if (device_->timerMovesAtSync()) {
            movedTimer.push_back(device_->movedTimer(r.message));
            synchronized = synchronized || movedTimer.back();
        }
    }
    // Every message was written before the writer's position was taken, so before the timer
    // was read. A synchronize may follow the batch's last one closely: stored once the
    // position was taken, it may have started the timer again before the reading.
    const bool laterRestart = synchronized && synchronizeMayHaveRestartedTheTimer();
    const int64_t counted = rounds_->nowUs();
    // Messages missing before the batch took with them the synchronizes that started the timer
    // its first messages ran on.
    const bool afterLoss = batch_.front().lossBefore || stack_reader_->lapUntold() ||
                           stack_reader_->wentRoundBackWhereItWas();
    const trace::TimerRounds::Placed placed =
        rounds_->place(tags, movedTimer, afterUs, writer_read_before_us_, has_last_at_, last_at_us_, last_at_tag_,
                       laterRestart, afterLoss);
    // The count went by the wall clock at a synchronize the reading did not tell: the moments
    // this poll took on it move with it.
    const int64_t moved = rounds_->nowUs() - counted;
    writer_read_after_us_ += moved;
    writer_read_before_us_ += moved;
    writer_entry_before_us_ += moved;
    if (moved != 0) {
        count_on_clock_.restart();
        count_on_clock_.read(rounds_->nowUs(), timer_before_us_, timer_after_us_);
    }
    // Placed back from the reading, the batch would begin before the message stored before it:
    // the count's rounds since are a guess, as where a reading of the timer failed.
    bool countGuessed = rounds_unsure_;
    if (placed.uncertain && has_last_at_) {
        int64_t front = rounds_->nowUs() - rounds_->ageOf(tags.back());
        for (size_t k = tags.size() - 1; k > 0; --k)
            front -= int64_t(uint16_t(tags[k] - tags[k - 1])) * int64_t(device_->timerUnit());
        countGuessed = countGuessed || front < last_at_us_;
    }
    for (size_t k = 0; k < batch_.size(); ++k) {
        batch_[k].atUs = placed.atUs[k];
        batch_[k].age = uint64_t(qMax<int64_t>(0, rounds_->nowUs() - placed.atUs[k]));
        batch_[k].untimed = !placed.untimed.empty() && placed.untimed[k];
    }
    // The first message of the trace has no place before it to mark.
    if (!has_last_at_)
        batch_.front().untimed = false;
    // Rounds before the batch that the timer does not tell (a round earlier would fit as well:
    // the poll came more than a round after the one before) leave its time untold, not its
    // messages: the writer's position and the adapter's latch tell a loss (the reading, and
    // markUnseenLaps below). Only where the count itself is a guess (a reading of the timer
    // failed or was held up) and the latch shows that the writer passed the stack's end since
    // the batch before, a lap unseen cannot be ruled out: it is counted.
    if (has_last_at_ && countGuessed && went_round_since_batch_)
        batch_.front().lossBefore = true;
    else if (has_last_at_ && (placed.uncertain || rounds_unsure_))
        batch_.front().untimed = true;
    if (has_last_at_ && lap_lost_)
        batch_.front().lossBefore = true;
    if (has_last_at_ && lap_untold_)
        batch_.front().untimed = true;
    // The batch after one whose newest message stood on a guessed count stands on the count as
    // read, which the readings settled again (TimerRounds counts on from the last reading no guess
    // entered): its step from that message is off by whatever rounds the guess missed, and no
    // reading tells how many (the guessed reading's wall readings were too far apart). So is the
    // step from a newest message whose age may hide rounds (a batch whose rounds are not told).
    // Nothing was lost between the two, but the step shown is not told: marked.
    if (has_last_at_ && newest_on_guess_)
        batch_.front().untimed = true;
    newest_count_guessed_ = countGuessed;
    newest_rounds_untold_ = placed.uncertain;
    newest_latest_us_ = placed.uncertain ? std::max(placed.atUs.back(), rounds_->nowUs() - rounds_->ageOf(tags.back()))
                                         : placed.atUs.back();
    rounds_unsure_ = false;
    lap_lost_ = false;
    lap_untold_ = false;
    went_round_since_batch_ = false;
}

bool MTTraceWatcher::synchronizeMayHaveRestartedTheTimer()
{
    std::vector<msp_Message> later;
    if (!stack_reader_->timerMovedAfterWriterTaken(later))
        return true;
    for (const msp_Message& sync : later) {
        // Had it started the timer before the reading, it began where its own tag stands on the
        // timer read (no earlier: the reading's ticks are whole), and ended after the writer's
        // position was taken, as it was not in the stack then.
        const int64_t beganUs = rounds_->nowUs() - rounds_->ageOf(sync.timeTag);
        if (beganUs + longestSynchronizeUs(sync.command) > writer_read_after_us_)
            return true;
    }
    return false;
}

void MTTraceWatcher::markUnseenLaps(bool batchRead)
{
    // The newest message read still stood in its entry. The writer may yet have gone round
    // the whole stack since (and stopped where it stood): it then wrote that entry again in
    // the same words, a whole number of timer rounds after the message, or, on a terminal
    // whose timer a synchronize starts again, whenever the synchronizes brought the tag back.
    if (!has_last_at_ || !stack_reader_->newestStood() || stack_reader_->lapRuledOut())
        return;
    // Such a round began after the check before had taken the writer's position (its oldest
    // entry may have been on the bus then, every later one began after it) and ended before
    // the writer's position was taken now, and before the first message read now: at its time
    // where that is told, at the latest the newest one's time less what the tags show the
    // batch took (nothing across a synchronize). With nothing new read, it may also have
    // begun once the writer's position was taken now and ended before the entry taken with it.
    struct Window {
        int64_t from;
        int64_t until;
    };
    Window windows[2] = {{checked_writer_after_us_, writer_read_before_us_},
                         {writer_read_after_us_, batchRead ? writer_read_after_us_ : writer_entry_before_us_}};
    int64_t& until = windows[0].until;
    if (batchRead && !batch_.front().lossBefore && !batch_.front().untimed)
        until = std::min(until, batch_.front().atUs);
    if (batchRead && !batch_.front().lossBefore) {
        int64_t took = 0;
        for (size_t k = 1; k < batch_.size(); ++k)
            if (!device_->movedTimer(batch_[k].message))
                took += int64_t(uint16_t(batch_[k].message.timeTag - batch_[k - 1].message.timeTag)) *
                        int64_t(device_->timerUnit());
        until = std::min(until, newest_latest_us_ - took);
    }
    // From the start of the entry after the oldest to the start of the newest: all but one
    // step of the stack, none shorter than the bus's shortest message. (Polls that keep coming
    // a millisecond apart leave too little time for that: a stack filled by a burst that then
    // stands still is no run-over.)
    const int64_t shortestLapUs =
        std::max<int64_t>(0, int64_t(device_->stackSize()) - 2) * int64_t(trace::kShortestMessageUs);
    int64_t longest = 0;
    for (const Window& w : windows)
        longest = std::max(longest, w.until - w.from);
    if (longest < shortestLapUs)
        return;
    bool tagsTell = !rounds_->jumped();
    for (const Read& r : batch_)
        tagsTell = tagsTell && !device_->movedTimer(r.message);
    // The entries from the one after the oldest to the newest message, as their tags space
    // them, would fit in the time.
    bool synchronized = false;
    int64_t spanUs = 0;
    if (!stack_reader_->oldestMayBeWithin(longest, int64_t(device_->timerUnit()), synchronized, spanUs))
        return;
    // The timer ran on since the reading before: the synchronizes of such a round would have
    // started it again.
    if (tagsTell && synchronized)
        return;
    bool fits = false;
    for (const Window& w : windows) {
        if (w.until - w.from < std::max(shortestLapUs, spanUs))
            continue;
        if (!tagsTell) {
            fits = true;
            break;
        }
        // The newest message written again a whole number of rounds later, no sooner than the
        // entries before it allow.
        const int64_t round = rounds_->roundUs();
        const int64_t earliest = w.from + spanUs;
        const int64_t rounds = std::max<int64_t>(1, (earliest - last_at_us_ + round - 1) / round);
        if (last_at_us_ + rounds * round <= w.until) {
            fits = true;
            break;
        }
    }
    if (!fits)
        return;
    // A round of the writer passes the stack's end: it did not where the adapter latched no
    // such pass since the check before, up to now.
    const bool wentRoundLater = device_->stackWentRound(true);
    went_round_ever_ = went_round_ever_ || wentRoundLater;
    went_round_after_check_ = went_round_after_check_ || wentRoundLater;
    if (!went_round_since_check_ && !wentRoundLater)
        return;
    // Where the tags could not tell, nothing shows that the stack ran over either: the place
    // is marked, not counted as a loss. Nor where the messages read passed the stack's end
    // themselves: the latch then tells no round more. Nor where only this late look shows a
    // pass and the writer passed the end after its position was taken: the pass may be that
    // of the messages the next read brings (a poll that came late, into a burst, and took long
    // enough for the burst to reach the stack's end).
    const bool passedSince =
        wentRoundLater && !went_round_since_check_ && stack_reader_->passedTheEndSinceWriterTaken();
    const bool sure = tagsTell && !latchMayBeTheReadsOwn() && !passedSince;
    if (batchRead && sure)
        batch_.front().lossBefore = true;
    else if (batchRead)
        batch_.front().untimed = true;
    else if (sure)
        lap_lost_ = true; // the next message read is marked, the loss counted
    else
        lap_untold_ = true;
}

bool MTTraceWatcher::latchMayMissAPass() const
{
    // A pass of the stack's end between the latch's last reading and the writer's position
    // (a thread held between the two) is not in that reading; one no shorter than a message.
    return writer_located_wall_us_ - latch_read_us_ >= qint64(trace::kShortestMessageUs);
}

bool MTTraceWatcher::latchMayBeTheReadsOwn() const
{
    return batch_passed_end_ || previous_passed_end_;
}

MTTraceWatcher::FirstBatch MTTraceWatcher::firstBatchFound()
{
    if (!stack_reader_->firstRead())
        return FirstBatch::NotFirst;
    const trace::CommandStackReader::FirstRead found = stack_reader_->firstReadFound();
    // The writer, on through the empty entries while they were read, reached the oldest
    // messages: the batch begins after them.
    if (found.reachedWritten)
        return FirstBatch::Lost;
    // Whether the entries it reached while they were read held older messages (a first poll
    // held up past a lap): none did where an entry was found empty, nor where it reached just
    // up to where it began and the message there came too soon after the poll that found the
    // stack empty to follow a round; else the latch tells.
    if (found.reachedWhileRead)
        return found.noneRound || (found.keptFromWhereBegun && noRoundMoreFits()) ? FirstBatch::Whole : byTheLatch();
    if (!found.wentRound)
        return FirstBatch::Whole;
    if (!found.seenEmpty)
        return byTheLatch();
    // Gone round from where a poll found the stack empty, and standing elsewhere: more than a
    // round was written, messages were lost (whether or not the latch, read just before the
    // writer's position, saw the pass).
    if (!found.backWhereEmpty)
        return FirstBatch::Lost;
    return noRoundMoreFits() ? FirstBatch::Whole : FirstBatch::Untold;
}

MTTraceWatcher::FirstBatch MTTraceWatcher::byTheLatch()
{
    if (went_round_ever_ || !latchMayMissAPass())
        return FirstBatch::NotFirst; // lostBeforeFirst() tells
    // Read too long before the writer's position to show a pass in between (a thread held
    // there), the latch is looked at again. No pass since: the writer had not gone round. A
    // pass, with the writer on the same side of the stack's end as when its position was
    // taken: it had. Else the pass may be one the writer made after that: nothing tells, the
    // place is marked all the same, and the pass stands for the next poll too (it may begin a
    // round that the messages read next do not show).
    const bool passed = device_->stackWentRound(true);
    if (!passed)
        return FirstBatch::Whole;
    went_round_ever_ = true;
    if (!stack_reader_->passedTheEndSinceWriterTaken())
        return FirstBatch::Lost;
    went_round_after_check_ = true;
    return FirstBatch::Untold;
}

bool MTTraceWatcher::noRoundMoreFits() const
{
    // The writer went round once or more from where the check before found it: a round more
    // than the one read would have begun after that check, all but its first message before
    // the oldest one read. The newest message read before was stored before that check took
    // the writer's position: where it stands on the count bounds the check too, closer than the
    // clock where the thread was held while it took the position. (A timed first message stands
    // a told step after it.)
    const int64_t roundUs =
        std::max<int64_t>(0, int64_t(device_->stackSize()) - 1) * int64_t(trace::kShortestMessageUs);
    const int64_t checkedAfterUs =
        has_last_at_ ? std::max(checked_writer_after_us_, last_at_us_) : checked_writer_after_us_;
    return !batch_.front().untimed && batch_.front().atUs - checkedAfterUs < roundUs;
}

bool MTTraceWatcher::lostBeforeFirst()
{
    return went_round_ever_ && !first_batch_told_;
}

QDateTime MTTraceWatcher::localTimeAt(qint64 msSinceEpoch) const
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::OffsetFromUTC, utc_offset_seconds_);
}

int64_t MTTraceWatcher::controllerStartWallUs()
{
    return wallUsAt(controller_clock_.zeroUs());
}

int64_t MTTraceWatcher::newestWallUs()
{
    if (count_on_clock_.placed())
        return wallUsAt(count_on_clock_.clockUsAt(last_at_us_));
    return poll_wall_us_ - int64_t(newest_age_us_);
}

int64_t MTTraceWatcher::messageWallUs()
{
    if (!rounds_)
        return poll_wall_us_;
    // Where the readings of the timer place the count on the clock, not where this poll's own
    // reading, which a hold may have widened, would.
    if (count_on_clock_.placed())
        return wallUsAt(count_on_clock_.clockUsAt(current_at_us_));
    return poll_wall_us_ - (rounds_->nowUs() - current_at_us_);
}

uint64_t MTTraceWatcher::ageOf(uint16_t tag) const
{
    return uint64_t(uint16_t(timer_now_ - tag)) * device_->timerUnit();
}

void MTTraceWatcher::setAges()
{
    const uint16_t newest = batch_.back().message.timeTag;
    const uint64_t unit = device_->timerUnit();
    const uint64_t newestAge = timer_known_ ? ageOf(newest) : 0;
    for (Read& r : batch_)
        r.age = newestAge + uint64_t(uint16_t(newest - r.message.timeTag)) * unit;
}

// The timer and the clocks once for the whole batch, after its last read: every message of
// the batch is older than this reading of the timer.
void MTTraceWatcher::readTimerAndClocks()
{
    const TimerReading reading = readTimer();
    const qint64 timerReadUs = reading.beforeUs;
    timer_now_ = reading.timer;
    timer_known_ = reading.read;
    const qint64 timerReadAfterUs = reading.afterUs;
    batch_ms_ = clockNow();
    poll_wall_us_ = wallUsAt(timerReadUs);
    // Before the controller wrote a message it may not have started yet, and once the writer
    // left the frame (a reset, which starts the timer again) the timer no longer counts from the
    // controller's start.
    if (timer_known_ && controller_->writerBegan() && !controller_->writerLeft()) {
        controller_clock_.read(timer_now_, timerReadUs, timerReadAfterUs);
        narrowControllerStart();
    }
}

void MTTraceWatcher::narrowControllerStart()
{
    // The start command and every reading of the timer so far were held up (a loaded machine, the
    // process held still): the start lies somewhere in a span of milliseconds, and a trace dated
    // from its middle would stand as far from the bus. The timer is read again while the
    // controller runs, a few times at most, until the start is placed closely.
    for (int attempt = 0; attempt < kNarrowingReadings && controller_clock_.widthUs() > kCloseCountUs; ++attempt) {
        const TimerReading reading = readTimer();
        if (!reading.read)
            return;
        // The timer shows whole ticks: it read 0 up to a tick before the reading places it, which
        // the span allows for, so that the reading meets those before it.
        controller_clock_.read(reading.timer, reading.beforeUs - qint64(device_->timerUnit()), reading.afterUs);
    }
}

// The wall clock when the watch clock read `clockUs`: read now and taken back by the time
// since, so that a thread held between that moment and now (in the reads of a poll) does not
// date the messages, whose ages count from the timer's reading, later or earlier by the hold.
int64_t MTTraceWatcher::wallUsAt(qint64 clockUs)
{
    // The wall clock read between two readings of the watcher's clock: a thread held between the
    // wall's reading and the watcher's would date everything by the hold. The pair read closest
    // together of a few stands for the moment between them.
    qint64 closest = -1; // the span of the closest pair so far
    int64_t wallAtClock = 0;
    for (int attempt = 0; attempt < kWallReadingAttempts && (closest < 0 || closest > kCloseWallUs); ++attempt) {
        const qint64 beforeUs = clock_->nowUs();
        const qint64 wallUs = clock_->wallUs();
        const qint64 afterUs = clock_->nowUs();
        if (closest >= 0 && afterUs - beforeUs >= closest)
            continue;
        closest = afterUs - beforeUs;
        wallAtClock = wallUs - (beforeUs + (afterUs - beforeUs) / 2 - clockUs);
    }
    return wallAtClock;
}

bool MTTraceWatcher::readBatch()
{
    batch_.clear();
    // The adapter's latch of the writer passing the stack's end, read before the writer's
    // position is taken (the poll has just brought the register cache up to date).
    latch_read_us_ = clock_->nowUs();
    bool wentRoundBefore = device_->stackWentRound(!cacheLatchedByUs());
    readTimerRounds(true);
    // The messages of this batch were written after the writer's position was taken at the
    // last read of the stack (one begun before and ended after it is stored with its earlier
    // tag: the bound allows for it).
    const int64_t afterUs = checked_writer_after_us_ - trace::kLateCompletionUs;
    wentRoundBefore = wentRoundBefore || latched_while_located_;
    went_round_ever_ = went_round_ever_ || wentRoundBefore;
    std::vector<trace::CommandStackReader::Entry> entries;
    const bool read =
        stack_reader_->read(entries, [this] { return int64_t(clock_->nowUs() - writer_taken_wall_us_); });
    if (const int code = stack_reader_->readError()) {
        // A failed read is not the end of the messages: count it and tell the user once.
        if (read_errors_.fetch_add(1) == 0)
            emit error(QStringLiteral("Ошибка при получении сообщения: %1").arg(libraryText(code)));
    }
    if (!read) {
        went_round_after_check_ = went_round_after_check_ || wentRoundBefore;
        return false;
    }
    // Since the last read of the stack took the writer's position, as far as latched yet.
    went_round_since_check_ = went_round_after_check_ || wentRoundBefore;
    went_round_after_check_ = false;
    previous_passed_end_ = batch_passed_end_;
    batch_passed_end_ = !entries.empty() && stack_reader_->passedTheEnd();
    went_round_since_batch_ = went_round_since_batch_ || (went_round_since_check_ && !latchMayBeTheReadsOwn());
    if (entries.empty()) {
        markUnseenLaps(false);
        checked_writer_after_us_ = writer_read_after_us_;
        return false;
    }
    batch_.reserve(entries.size());
    for (const trace::CommandStackReader::Entry& entry : entries) {
        Read r{trace::Message(), entry.position};
        static_cast<msp_Message&>(r.message) = entry.message;
        r.lossBefore = entry.lossBefore;
        batch_.push_back(r);
    }
    // The newest message read before was written over, perhaps only once the writer's position
    // was taken. It stood then unless the writer went round the stack before, passing its end:
    // a round that the latch shows, read before the position was taken, unless that round
    // passed the end between the two (no shorter than a message after the pass).
    const bool mayHaveGoneRound =
        stack_reader_->newestMayHaveStood() && (went_round_since_check_ || latchMayMissAPass());
    // The writer went round once exactly, back to where it stood, or more: told by when the
    // batch began. Where it cannot tell, a round more may have been written over unseen: the
    // place is marked and counted as a loss. (A burst that just fills the stack, read only
    // after a round more could have passed, is counted too: nothing tells it from a stack that
    // went round twice, and a loss left out of the count would make a trace look whole.)
    const bool roundBack = stack_reader_->wentRoundBackWhereItWas();
    if (roundBack)
        batch_.front().lossBefore = false;
    placeBatch(afterUs);
    if (stack_reader_->lapUntold())
        batch_.front().untimed = true;
    // A round more behind a writer back where it stood, or a round before a newest that may
    // have stood, where the batch began late enough after the check before for it to fit:
    // marked and counted, nothing tells it from none. (Where it cannot fit, there was none.)
    if ((roundBack || mayHaveGoneRound) && !noRoundMoreFits())
        batch_.front().lossBefore = true;
    const FirstBatch first = firstBatchFound();
    if (first == FirstBatch::Untold || first == FirstBatch::Lost)
        batch_.front().lossBefore = true;
    first_batch_told_ = first != FirstBatch::NotFirst;
    markUnseenLaps(true);
    // A batch whose rounds are not told may have its newest message whole rounds older than the
    // reading says (nothing tells the bus was not silent that long after it), unless messages were
    // lost before it: the stack ran over, the bus was busy up to its newest entries, and the rounds
    // lie among the messages lost (TimerRounds gives them there).
    newest_on_guess_ = newest_count_guessed_ || (newest_rounds_untold_ && !batch_.front().lossBefore);
    checked_writer_after_us_ = writer_read_after_us_;
    newest_age_us_ = batch_.back().age;
    return true;
}

bool MTTraceWatcher::handleNewMsgs()
{
    device_->reset();
    DeviceCash* cash = device_->cash();
    if (cacheLatchedByUs())
        cash->refresh();

    msp_ReadReg(device_->handle(), kTimeTagRegister);
    if (const int code = msp_GetLastError()) {
        emit error(QStringLiteral("Не могу узнать текущее значение таймера: %1").arg(libraryText(code)));
        return false;
    }
    bool rollOver = false;
    const bool controller = device_->mode() == trace::kBcMode;
    // The adapter is read without any lock: a reader of the trace never delays it.
    if (!(controller ? readControllerBatch() : readBatch()))
        return false;

    QMutexLocker holderLock(&holder_->lock());
    QMutexLocker traceLock(trace_->mutex());
    if (!controller && !markRewrittenBeforeTheirRead())
        return false;
    int handled = 0;
    for (Read& read : batch_) {
        read.message.time = 0;
        current_kept_ = controller ? &controller_batch_[size_t(&read - batch_.data())] : nullptr;
        current_at_us_ = read.atUs;
        current_untimed_ = read.untimed;
        if (read.lossBefore)
            rollOver = true;
        holder_->statMessage(read.message);
        if (!handleMsg(read.message, rollOver))
            break; // what was stored before the failure is still news
        next_pos_ = (read.position + 1) % device_->stackSize();
        ++handled;
    }
    if (!controller)
        rewrites_.batchStored(next_pos_, stack_reader_->storedWhileRead());
    if (handled > 0)
        batchStored();
    holdBackUnconfirmed();
    return handled > 0;
}

void MTTraceWatcher::holdBackUnconfirmed()
{
    uint32_t held = 0;
    for (const int index : rewrites_.notConfirmedYet())
        held = qMax(held, recordsFrom(index));
    trace_->setUnconfirmed(held);
}

void MTTraceWatcher::listHeldBackRecords()
{
    {
        QMutexLocker lock(trace_->mutex());
        if (trace_->unconfirmed() == 0)
            return;
        // Messages stored while their batch was read, which no poll read (the last polls read
        // nothing or failed), may have written their data buffers: their words are not
        // confirmed, and may be a later message's.
        for (const int index : rewrites_.notConfirmedYet())
            if (!markSuperseded(index))
                break; // the trace failed: its records after the failure are gone
        trace_->setUnconfirmed(0);
    }
    emit trace_->dataChanged();
}

bool MTTraceWatcher::markRewrittenBeforeTheirRead()
{
    std::vector<trace::BufferRewrites::NextMessage> next;
    next.reserve(batch_.size());
    for (const Read& read : batch_)
        next.push_back({&read.message, read.position, read.lossBefore});
    for (const int index : rewrites_.rewrittenBy(next))
        if (!markSuperseded(index))
            return false;
    return true;
}

int MTTraceWatcher::takeDataBuffer(const trace::Message& message, int index)
{
    rewrites_.stored(message, index);
    return device_->exchangeLastIndex(message, index);
}

uint64_t MTTraceWatcher::messageDelta(const trace::Message& message)
{
    // A terminal's or a monitor's message: from the one before on the timer's count.
    const int64_t delta = has_last_at_ ? current_at_us_ - last_at_us_ : 0;
    has_last_at_ = true;
    last_at_us_ = current_at_us_;
    last_at_tag_ = message.timeTag;
    return uint64_t(qMax<int64_t>(0, delta));
}

uint64_t MTTraceWatcher::timeMessage(const trace::Message& message, bool& rollOver)
{
    if (current_kept_ == nullptr)
        return messageDelta(message);
    if (current_kept_->lossBefore)
        rollOver = true;
    controller_time_us_ += current_kept_->deltaUs;
    return current_kept_->deltaUs;
}

namespace trace {

TraceCollector::TraceCollector(GrowingTrace* trace, Device* device, StatCollectorHolder* holder, WatchClock* clock)
    : MTTraceWatcher(trace, device, holder, clock), growing_(trace)
{
}

TraceCollector::~TraceCollector()
{
    stop();
}

bool TraceCollector::failed()
{
    // Said once: every later poll would repeat it a thousand times a second.
    if (!incomplete_.exchange(true))
        emit error(growing_->errorText());
    return false;
}

bool TraceCollector::handleNewMsgs()
{
    const bool handled = MTTraceWatcher::handleNewMsgs();
    // Readers see the buffered records at once; the file gets them in a write every
    // kFlushIntervalMs (or when the buffer is full), not in a few system calls at every
    // poll, and all of them at the last poll.
    if (flushed_.isValid() && !flushed_.hasExpired(kFlushIntervalMs) && !stopRequested())
        return handled;
    flushed_.start();
    QMutexLocker lock(growing_->mutex());
    if (!incomplete_ && !growing_->flush())
        failed();
    return handled;
}

bool TraceCollector::handleMsg(Message& m, bool& rollOver)
{
    if (incomplete_)
        return false;
    if (growing_->storedCount() == 0) {
        // A terminal's or a monitor's first message is the trace's start: its time on the bus,
        // not the poll's, which may come a while later.
        // A controller's: the moment its times count from, its start (to the nearest millisecond
        // the base time holds), however long after it the first message was kept (a loaded
        // machine, passes lost before the first read).
        const QDateTime base = localTimeAt(device_->mode() == kBcMode ? (controllerStartWallUs() + 500) / 1000
                                                                      : messageWallUs() / 1000);
        if (!growing_->setBaseTime(base))
            return failed();
        if (device_->mode() != kBcMode) {
            ltag_ = m.timeTag;
            if (lostBeforeFirst())
                rollOver = true;
        }
    }
    const uint64_t delta = timeMessage(m, rollOver);
    if (rollOver)
        ++losses_;
    if (rollOver || untimed())
        m.setRollOver();
    rollOver = false;
    m.time = last_time_ + delta;
    ltag_ = m.timeTag;
    last_time_ = m.time;
    if (!growing_->write(m))
        return failed();
    const int prev = takeDataBuffer(m, int(growing_->storedCount()) - 1);
    return prev == -1 || markSuperseded(prev);
}

uint32_t TraceCollector::recordsFrom(int index) const
{
    const uint32_t kept = growing_->storedCount();
    return index >= 0 && uint32_t(index) < kept ? kept - uint32_t(index) : 0;
}

bool TraceCollector::markSuperseded(int index)
{
    if (incomplete_)
        return false; // the records after the failure are gone
    Message earlier;
    if (!growing_->message(unsigned(index), earlier))
        return failed();
    earlier.setSuperseded();
    if (!growing_->setMessageWithoutLockAndSig(unsigned(index), earlier))
        return failed();
    return true;
}

UpdateStackTrace::UpdateStackTrace(StackTrace* trace, Device* device, StatCollectorHolder* holder, WatchClock* clock)
    : MTTraceWatcher(trace, device, holder, clock), ring_(trace)
{
}

UpdateStackTrace::~UpdateStackTrace()
{
    stop();
}

bool UpdateStackTrace::handleMsg(Message& m, bool& rollOver)
{
    // Each record kept takes the ring's next position, whatever stack entry the adapter wrote it
    // in: the entries of messages left out (lost to a run-over, or whose data the monitor's data
    // ring wrote over before they were read) would otherwise stay in the ring as holes, listed
    // as records that were never written, and the newest records would not be listed at all.
    // The place of a loss is marked on the record after it, as in a trace file.
    const uint32_t size = ring_->stackSize();
    const uint32_t p = next_slot_;
    const int prev = takeDataBuffer(m, int(p));
    if (device_->mode() != kBcMode && ring_->count() == 0) {
        ltag_ = m.timeTag;
        if (lostBeforeFirst())
            rollOver = true;
    }
    if (prev != -1)
        markSuperseded(prev);
    const uint64_t delta = timeMessage(m, rollOver);
    StackTrace::ExtraMesData& extra = ring_->extra(p);
    extra.superseded = false;
    extra.rollOver = rollOver || untimed();
    if (rollOver)
        ++losses_;
    rollOver = false;
    if (fullRingSumKnown_)
        fullRingSum_ += delta - extra.delta; // the full ring's oldest record, at p, is replaced
    extra.delta = delta;
    ring_->setEntry(p, m);
    ltag_ = m.timeTag;
    if (anchored_)
        newestUs_ += int64_t(delta);
    next_slot_ = (p + 1) % size;
    ring_->setCount(qMin(ring_->count() + 1, size));
    return true;
}

bool UpdateStackTrace::markSuperseded(int index)
{
    ring_->extra(uint32_t(index)).superseded = true;
    return true;
}

uint32_t UpdateStackTrace::recordsFrom(int index) const
{
    const uint32_t size = ring_->stackSize();
    const uint32_t count = ring_->count();
    if (index < 0 || uint32_t(index) >= size)
        return 0;
    // Its place from the oldest entry, in the ring's order.
    const uint32_t place = (uint32_t(index) + size - ring_->start()) % size;
    return place < count ? count - place : 0;
}

void UpdateStackTrace::anchorBaseTime()
{
    const uint32_t size = ring_->stackSize();
    const uint32_t start = ring_->start();
    const uint32_t count = ring_->count();
    if (!anchored_) {
        // The newest entry is as old as the adapter's timer says at the poll that read it (a
        // controller's stands its time after its start: a poll after the stop reads a timer
        // that the stop's reset started again); from then on each entry's time follows the one
        // before by its delta.
        newestUs_ = device_->mode() == kBcMode ? controllerStartWallUs() + int64_t(controllerTimeUs())
                                               : newestWallUs();
        anchored_ = true;
    } else if (count < size) {
        return; // the oldest entry stays, and with it the base time
    }
    uint64_t afterOldest = 0;
    if (count == size) {
        // Every poll of a full ring anchors again: the sum of all its deltas is kept as
        // entries are replaced, instead of adding up the whole ring a thousand times a second.
        if (!fullRingSumKnown_) {
            fullRingSum_ = 0;
            for (uint32_t p = 0; p < size; ++p)
                fullRingSum_ += ring_->extra(p).delta;
            fullRingSumKnown_ = true;
        }
        afterOldest = fullRingSum_ - ring_->extra(start).delta;
    } else {
        for (uint32_t k = 1; k < count; ++k)
            afterOldest += ring_->extra((start + k) % size).delta;
    }
    baseUs_ = newestUs_ - int64_t(afterOldest);
    // Whole milliseconds in the base time and the microseconds past them beside it, so that
    // an entry keeps its time to the microsecond. Local time at the offset taken when the watcher
    // was made: a local-time QDateTime made or moved here would re-read the time zone (a
    // stat of the zone file) on every poll.
    const int64_t ms = baseUs_ >= 0 ? baseUs_ / 1000 : -((-baseUs_ + 999) / 1000);
    ring_->setBaseTimeInPlace(localTimeAt(ms),
                              uint64_t(baseUs_ - ms * 1000));
}

void UpdateStackTrace::batchStored()
{
    // Under the lock the records were stored in: a reader between the two would list the newest
    // records first, at the times of the oldest ones they replaced.
    if (ring_->count() == ring_->stackSize())
        ring_->setStart(next_slot_); // the oldest record is the one the next replaces
    anchorBaseTime();
}

void reportErrorsToUser(MTTraceWatcher& watcher, QObject* context)
{
    QObject::connect(
        &watcher, &MTTraceWatcher::error, context, [](const QString& text) { mko::core::Output::error(text); },
        Qt::QueuedConnection);
}

} // namespace trace

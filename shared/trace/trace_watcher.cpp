#include "shared/trace/trace_watcher.h"

#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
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
#include <chrono>
#include <cmath>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned short kNextMessage = MSP_NEXT_MESSAGE;
// The nice value asked for when real-time scheduling is refused (or the nearest to it
// that RLIMIT_NICE allows).
constexpr int kWatcherNice = -10;
constexpr int kNoNextMessage = MSP_ERR_NO_NEXT_MESSAGE;
constexpr int kTimeTagRegister = 5;
constexpr int kStackPointerRegister = 3;
// A message is stored when it ends, up to about a millisecond after it began (its time tag).
constexpr int64_t kLateCompletionUs = 2000;
// Wall readings around a timer reading this close bound its moment well enough; farther
// apart (the thread stopped between them), the reading is made again, this often at most.
constexpr qint64 kCloseWallReadingsMs = 5;
constexpr int kTimerReadingAttempts = 3;
constexpr int kUsbBus = 2;
// How often at most a running watcher tells the trace's readers of new messages.
constexpr qint64 kNewsIntervalMs = 100;
// How long appended records may wait in the trace file's buffer.
constexpr qint64 kFlushIntervalMs = 100;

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
      period_(trace_poll_period(device->handle())),
      holder_(holder != nullptr ? holder : &own_holder_),
      clock_(clock != nullptr ? clock : &steady_)
{
    if (device->mode() == trace::kBcMode)
        controller_ = std::make_unique<trace::ControllerFrameReader>(*device);
    else
        rounds_ = std::make_unique<trace::TimerRounds>(device->timerUnit());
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
    previous_poll_end_ = clock_->nowMs();
    clock_origin_ = previous_poll_end_;
    clock_last_ = 0;
    if (device_->mode() == trace::kBcMode)
        return;
    // The count starts here: whatever the first poll reads came (about) after this reading.
    rounds_ = std::make_unique<trace::TimerRounds>(device_->timerUnit());
    rounds_unsure_ = false;
    has_last_at_ = false;
    readTimerRounds();
    drained_known_ = rounds_->started();
    drained_at_us_ = rounds_->nowUs() - kLateCompletionUs;
}

uint64_t MTTraceWatcher::clockNow()
{
    clock_last_ = uint64_t(qMax<qint64>(0, clock_->nowMs() - clock_origin_));
    return clock_last_;
}

void MTTraceWatcher::run()
{
    DeviceCash* cash = device_->cash();
    if (cash != nullptr && cash->is_auto_update_on())
        cash->refresh();
    const bool realTime = raiseWatcherPriority();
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
                // a run that ends between two polls would lose its last messages; a batch holds
                // one round of the stack at most, so a full one may have left some behind.
                int rounds = 0;
                do
                    poll(true);
                while (full_round_read_ && ++rounds < 4);
                return;
            }
        }
        pollTimer.start();
        poll(false);
        const qint64 tookUs = pollTimer.nsecsElapsed() / 1000;
        // A batch that stopped after a whole round of the stack left more behind: no wait.
        if (tookUs <= intervalUs && !full_round_read_) {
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

namespace {

// Whether an entry read again holds what it held when it was read before.
bool sameEntry(const msp_Message& n, const msp_Message& m)
{
    return n.timeTag == m.timeTag && n.command == m.command && n.command2 == m.command2 && n.format == m.format &&
           n.errors == m.errors && n.lib78 == m.lib78 && n.status == m.status && n.status2 == m.status2;
}

} // namespace

bool MTTraceWatcher::lastMessageOverwritten(bool& failed)
{
    const uint32_t size = device_->stackSize();
    const uint32_t last = (next_pos_ + size - 1) % size;
    if (cacheLatchedByUs())
        cash_RetrievePreparationLatch(device_->stack());
    msp_Message m{};
    if (const int r = msp_RetrieveMessage(device_->stack(), uint16_t(last), &m)) {
        emit error(QStringLiteral("Ошибка при получении последнего сообщения: %1").arg(libraryText(r)));
        failed = true;
        return false;
    }
    // The entry changes only when the writer comes round to it again: after a whole round of
    // the stack. A poll held up for longer than the timer's round tells nothing by itself (the
    // stack may hold that long), and the time tag alone is the same again a whole number of
    // rounds later: the entry's own words tell.
    const bool overwritten = !sameEntry(newest_entry_, m);
    newest_rewritten_ = overwritten;
    if (overwritten)
        qDebug("%s: ltag_(%u) do not match previous message timetag(%u)", "MTTraceWatcher::handleNewMsgs",
               unsigned(ltag_), unsigned(m.timeTag));
    return overwritten;
}

int MTTraceWatcher::writerPosition()
{
    if (stack_address_ < 0)
        stack_address_ = msp_AddressOf(device_->stack());
    if (stack_address_ < 0)
        return -1;
    msp_GetLastError();
    const int address = msp_ReadReg(device_->handle(), kStackPointerRegister);
    if (msp_GetLastError() != 0)
        return -1;
    // Entries of 4 words from the stack's address.
    const uint32_t offset = uint16_t(address - stack_address_);
    if (offset % 4 != 0 || offset / 4 >= device_->stackSize())
        return -1;
    return int(offset / 4);
}

void MTTraceWatcher::readTimerRounds()
{
    // A reading whose wall readings lie far apart (the thread was stopped between them) bounds
    // the timer's moment too loosely: it is made again, a few times at most.
    qint64 before = 0;
    qint64 after = 0;
    for (int attempt = 0; attempt < kTimerReadingAttempts; ++attempt) {
        before = clock_->nowMs();
        poll_wall_us_ = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        msp_GetLastError();
        timer_now_ = uint16_t(msp_ReadReg(device_->handle(), kTimeTagRegister));
        timer_known_ = msp_GetLastError() == 0;
        after = clock_->nowMs();
        if (!timer_known_ || after - before <= kCloseWallReadingsMs)
            break;
    }
    batch_ms_ = uint64_t(qMax<qint64>(0, after - clock_origin_));
    clock_last_ = batch_ms_;
    last_reading_after_ms_ = after;
    if (!timer_known_) {
        rounds_unsure_ = true; // the rounds until the next reading are not told
        return;
    }
    if (!rounds_->read(timer_now_, before, after))
        rounds_unsure_ = true;
}

void MTTraceWatcher::placeBatch(bool afterKnown, int64_t afterUs, qint64 readEndMs, size_t heldFrom,
                                qint64 heldReadEndMs)
{
    // The messages came after the last poll that emptied the stack (one begun before it and
    // ended after it is read later, its tag a little earlier: the bound allows for it).
    const int64_t after = afterKnown ? afterUs : rounds_->nowUs() - rounds_->roundUs() + 1;
    // A wall reading at the end of a reading stands for a moment less than a millisecond
    // after it; the timer was read no earlier than the wall reading before it.
    const auto latestAt = [this](qint64 endMs) {
        return rounds_->nowUs() - qMax<int64_t>(0, rounds_->wallBeforeMs() - endMs - 1) * 1000;
    };
    // The messages read before a hold inside the reading are placed by themselves, no later than
    // the hold began: the rounds between them and those read after it are not the tags' to tell.
    bool uncertain = false;
    // Only a reading neither held up nor of untold rounds can tell entries older than the
    // message stored last.
    const bool staleAllowed = heldFrom == 0 && !rounds_unsure_;
    size_t stale = 0;
    const auto placePart = [&](size_t from, size_t to, qint64 endMs) {
        if (from == to)
            return;
        std::vector<uint16_t> tags;
        tags.reserve(to - from);
        for (size_t k = from; k < to; ++k)
            tags.push_back(batch_[k].message.timeTag);
        const bool hasPrevious = has_last_at_ || from > 0;
        const int64_t previousUs = from > 0 ? batch_[from - 1].atUs : last_at_us_;
        const uint16_t previousTag = from > 0 ? batch_[from - 1].message.timeTag : last_at_tag_;
        const trace::TimerRounds::Placed placed =
            rounds_->place(tags, after, latestAt(endMs), hasPrevious, previousUs, previousTag, staleAllowed);
        for (size_t k = from; k < to; ++k) {
            batch_[k].atUs = placed.atUs[k - from];
            batch_[k].age = uint64_t(qMax<int64_t>(0, rounds_->nowUs() - placed.atUs[k - from]));
        }
        if (from == 0) {
            uncertain = placed.uncertain;
            stale = placed.stale;
        }
    };
    const size_t split = qMin(heldFrom, batch_.size());
    placePart(0, split, heldReadEndMs);
    placePart(split, batch_.size(), readEndMs);
    // Dropped, and the place marked: what they held was stored before or lost with the run-over.
    batch_.erase(batch_.begin(), batch_.begin() + std::ptrdiff_t(stale));
    // The first message of the trace has no place before it to mark.
    if (has_last_at_ && (uncertain || rounds_unsure_))
        batch_.front().lossBefore = true;
    rounds_unsure_ = false;
}

int64_t MTTraceWatcher::messageWallUs() const
{
    if (!rounds_)
        return poll_wall_us_;
    return poll_wall_us_ - (rounds_->nowUs() - current_at_us_);
}

uint64_t MTTraceWatcher::ageOf(uint16_t tag) const
{
    return uint64_t(uint16_t(timer_now_ - tag)) * device_->timerUnit();
}

namespace {

// Ticks from `from` forward to `to` on the timer's circle.
uint16_t ticksBetween(uint16_t from, uint16_t to)
{
    return uint16_t(to - from);
}

// The point just before the widest stretch of a circle of `circle` places that holds none
// of `points`.
uint32_t beforeWidestGap(std::vector<uint32_t> points, uint32_t circle)
{
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    uint32_t before = points.back();
    uint32_t widest = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        const uint32_t next = points[(k + 1) % points.size()];
        const uint32_t gap = points.size() == 1 ? circle : (next + circle - points[k]) % circle;
        if (gap > widest) {
            widest = gap;
            before = points[k];
        }
    }
    return before;
}

} // namespace

// The library hands a lapped stack out in ring order from its read position, the newest
// entries before older ones. Tags order the batch; messages with one tag (closer together
// than a tick) follow each other on the stack, each run after the previous run's last entry.
void MTTraceWatcher::orderLappedBatch()
{
    // The newest tag lies before the widest stretch of the timer's circle with no message
    // (the silence between the newest and the oldest). The batch lasts less than a timer
    // period, or its periods cannot be told anyway.
    std::vector<uint32_t> tags;
    tags.reserve(batch_.size());
    for (const Read& r : batch_)
        tags.push_back(r.message.timeTag);
    const auto newest = uint16_t(beforeWidestGap(std::move(tags), 65536));
    const auto toNewest = [newest](const Read& r) { return ticksBetween(r.message.timeTag, newest); };
    std::stable_sort(batch_.begin(), batch_.end(),
                     [&toNewest](const Read& a, const Read& b) { return toNewest(a) > toNewest(b); });

    const uint32_t size = device_->stackSize();
    uint32_t previousLast = 0;
    for (auto run = batch_.begin(); run != batch_.end();) {
        const auto runEnd = std::find_if(run, batch_.end(), [&](const Read& r) { return toNewest(r) != toNewest(*run); });
        if (run == batch_.begin()) {
            // The first run starts after the widest stretch of the stack it leaves free.
            std::vector<uint32_t> positions;
            for (auto it = run; it != runEnd; ++it)
                positions.push_back(it->position);
            previousLast = beforeWidestGap(std::move(positions), size);
        }
        const uint32_t from = previousLast;
        std::stable_sort(run, runEnd, [from, size](const Read& a, const Read& b) {
            return (a.position + size - from - 1) % size < (b.position + size - from - 1) % size;
        });
        previousLast = (runEnd - 1)->position;
        run = runEnd;
    }
}

// Entries the writer filled between two messages of a lapped batch while the library's
// reading went past them are read by index when they still hold a message of that
// stretch of time; else they are gone and the later message carries the loss.
void MTTraceWatcher::fillGapsOfLappedBatch()
{
    const int stack = device_->stack();
    const uint32_t size = device_->stackSize();
    std::vector<Read> filled;
    filled.reserve(batch_.size());
    for (size_t k = 0; k < batch_.size(); ++k) {
        Read current = batch_[k];
        if (k > 0) {
            // Copies: the pushes below may move the vector's elements.
            uint16_t fromTag = filled.back().message.timeTag;
            const uint32_t fromPosition = filled.back().position;
            for (uint32_t p = (fromPosition + 1) % size; p != current.position; p = (p + 1) % size) {
                Read between{trace::Message(), p};
                const bool complete = msp_RetrieveMessage(stack, uint16_t(p), &between.message) == 0 &&
                                      msp_GetMessageStatus(stack, int(p)) == MSP_ENTRY_COMPLETE;
                const uint16_t span = ticksBetween(fromTag, current.message.timeTag);
                if (!complete || ticksBetween(fromTag, between.message.timeTag) > span) {
                    current.lossBefore = true;
                    break;
                }
                read_by_index_[p] = 1;
                fromTag = between.message.timeTag;
                filled.push_back(between);
            }
        }
        filled.push_back(current);
    }
    batch_.swap(filled);
}

void MTTraceWatcher::setAges()
{
    const uint16_t newest = batch_.back().message.timeTag;
    const uint64_t unit = device_->timerUnit();
    const uint64_t newestAge = timer_known_ ? ageOf(newest) : 0;
    for (Read& r : batch_)
        r.age = newestAge + uint64_t(ticksBetween(r.message.timeTag, newest)) * unit;
}

// When the adapter's writer laps the library's reader, every entry is new and the library
// hands them out in ring order from its read position: the newest entries first, then the
// older ones behind the writer; and its read position stays behind the writer afterwards.
// The watcher puts such a batch oldest first and remembers where the newest entry lies. The
// entries the writer fills from there up to the library's read position come before the ones
// the library hands out next: they are read by index. Reads by index leave the entries'
// "new" marks, so the library hands those entries out once more when its reading comes round
// to them before the writer did: an entry read by index that comes back unchanged is dropped.
void MTTraceWatcher::readSkippedEntries(uint32_t readFrom, bool readPast, std::vector<Read>& out)
{
    const int stack = device_->stack();
    const uint32_t size = device_->stackSize();
    for (uint32_t p = next_pos_; p != readFrom; p = (p + 1) % size) {
        Read read{trace::Message(), p};
        if (msp_RetrieveMessage(stack, uint16_t(p), &read.message) != 0)
            return;
        // Until the writer went past them, only the entries it wrote since they were read.
        if (!readPast && (read.message.timeTag == position_tags_[p] ||
                          msp_GetMessageStatus(stack, int(p)) != MSP_ENTRY_COMPLETE))
            return;
        read_by_index_[p] = 1;
        out.push_back(read);
    }
}

// The timer and the clocks once for the whole batch, after its last read: every message of
// the batch is older than this reading of the timer.
void MTTraceWatcher::readTimerAndClocks()
{
    msp_GetLastError();
    timer_now_ = uint16_t(msp_ReadReg(device_->handle(), kTimeTagRegister));
    timer_known_ = msp_GetLastError() == 0;
    batch_ms_ = clockNow();
    poll_wall_us_ = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
}

bool MTTraceWatcher::writerWentRoundDuringHold(size_t heldFrom)
{
    // The last entry read before the hold (or, the hold before the first read, the newest one
    // stored before) is written again only when the writer went round the whole stack.
    const uint32_t size = device_->stackSize();
    msp_Message was{};
    uint32_t position = 0;
    if (heldFrom > 0) {
        was = batch_[heldFrom - 1].message;
        position = batch_[heldFrom - 1].position;
    } else if (timed_before_) {
        was = newest_entry_;
        position = (next_pos_ + size - 1) % size;
    } else {
        return false;
    }
    msp_Message now{};
    if (msp_RetrieveMessage(device_->stack(), uint16_t(position), &now) != 0)
        return false;
    return !sameEntry(was, now);
}

// The writer went round the whole stack while the reading was held: what the library handed
// out after the hold is in no order the reading can tell (older entries behind the writer,
// newer ones before it), and entries read before the hold were written again unread. The
// library's new marks are used up; the stack is then read by index from the writer's
// position, oldest first, and what the writer wrote over meanwhile is left to the next poll
// (the entries between the writer and the library's read position are read by index then, as
// after any lap). Messages were lost at the hold, unless the writer went exactly
// once round: the first message read after it carries the mark.
void MTTraceWatcher::readStackAfterLapInReading(size_t heldFrom)
{
    const int stack = device_->stack();
    const uint32_t size = device_->stackSize();
    batch_.resize(heldFrom);
    msp_Message ignored{};
    for (uint32_t k = 0; k < size && msp_RetrieveMessage(stack, kNextMessage, &ignored) == 0; ++k)
        stack_index_ = (stack_index_ + 1) % size;
    std::fill(read_by_index_.begin(), read_by_index_.end(), 0);
    // Where the writer writes next; the library stands there too unless it handed out a
    // whole round (its read position then stays where the reading began).
    const int writerNow = writerPosition();
    const uint32_t oldest = writerNow >= 0 ? uint32_t(writerNow) : stack_index_;
    std::vector<Read> held;
    held.reserve(size);
    for (uint32_t k = 0; k < size; ++k) {
        const uint32_t p = (oldest + k) % size;
        Read entry{trace::Message(), p};
        if (msp_RetrieveMessage(stack, uint16_t(p), &entry.message) == 0 &&
            msp_GetMessageStatus(stack, int(p)) == MSP_ENTRY_COMPLETE)
            held.push_back(entry);
    }
    // Entries the writer wrote again while they were read are the next poll's (their new
    // marks stand); what they held before is lost with the rest.
    const int writer = writerPosition();
    const uint32_t rewritten = writer >= 0 ? (uint32_t(writer) + size - oldest) % size : 0;
    held.erase(std::remove_if(held.begin(), held.end(),
                              [&](const Read& r) { return (r.position + size - oldest) % size < rewritten; }),
               held.end());
    if (held.empty())
        return;
    held.front().lossBefore = true;
    batch_.insert(batch_.end(), held.begin(), held.end());
}

bool MTTraceWatcher::readBatch(bool& rollOver)
{
    batch_.clear();
    skipped_.clear();
    const int writerBefore = writerPosition();
    if (cacheLatchedByUs())
        cash_RetrievePreparationLatch(device_->stack());

    const int stack = device_->stack();
    const uint32_t size = device_->stackSize();
    DeviceCash* cash = device_->cash();
    const bool autoUpdate = cash != nullptr && cash->is_auto_update_on();
    const uint32_t readFrom = stack_index_;
    uint32_t handedOut = 0;
    // A reading held up between two reads (the process stopped): the batch's messages before
    // `heldFrom` were read before the hold, by `heldReadEndMs`.
    constexpr size_t kNotHeld = size_t(-1);
    size_t heldFrom = kNotHeld;
    qint64 heldReadEndMs = 0;
    qint64 lastReadMs = clock_->nowMs();
    Read read{trace::Message(), 0};
    // At most one round of the stack per batch: a writer that passes the reading while it
    // runs would otherwise make the batch span more than the timer tells apart, and its
    // order and its first message's periods would be guessed wrong. The rest is the next
    // poll's.
    // When the library found no more (every message written until then was read).
    bool drained = false;
    // Entries handed out again that were read by index before.
    uint32_t readBefore = 0;
    qint64 drainedMs = 0;
    while (handedOut < size) {
        if (autoUpdate)
            cash_RetrievePreparationLatch(stack);
        const int r = msp_RetrieveMessage(stack, kNextMessage, &read.message);
        if (r == kNoNextMessage) {
            drained = true;
            drainedMs = clock_->nowMs();
        }
        if (r != 0) {
            // A failed read is not the end of the messages: count it and tell the user once.
            if (r != kNoNextMessage && read_errors_.fetch_add(1) == 0)
                emit error(QStringLiteral("Ошибка при получении сообщения: %1").arg(libraryText(r)));
            break;
        }
        read.position = stack_index_;
        stack_index_ = (stack_index_ + 1) % size;
        ++handedOut;
        const qint64 readMs = clock_->nowMs();
        if (heldFrom == kNotHeld && readMs - lastReadMs > kCloseWallReadingsMs) {
            heldFrom = batch_.size();
            heldReadEndMs = lastReadMs;
        }
        lastReadMs = readMs;
        if (read_by_index_[read.position] != 0) {
            read_by_index_[read.position] = 0;
            // Read by index before and its "new" mark only now consumed, unless the writer
            // went round since (every entry is then new, even one whose time tag came back
            // the same a whole number of timer periods later).
            if (!newest_rewritten_ && read.message.timeTag == position_tags_[read.position]) {
                ++readBefore;
                continue;
            }
        }
        batch_.push_back(read);
    }
    const bool lappedInReading = heldFrom != kNotHeld && !rollOver && writerWentRoundDuringHold(heldFrom);
    if (lappedInReading) {
        readStackAfterLapInReading(heldFrom);
        drained = true;
        drainedMs = clock_->nowMs();
    }
    // Unless the library itself went on into them (the writer lapped the newest message).
    if (!lappedInReading && timed_before_ && next_pos_ != readFrom &&
        handedOut <= (next_pos_ + size - readFrom) % size)
        readSkippedEntries(readFrom, handedOut > 0, skipped_);
    full_round_read_ = handedOut == size && !lappedInReading;
    if (!skipped_.empty())
        batch_.insert(batch_.begin(), skipped_.begin(), skipped_.end());

    // Every message of the batch had been read by now: a reading of the timer held up after
    // this (for longer than a round) must not bring them a round closer to it.
    const qint64 readEndMs = clock_->nowMs();
    readTimerRounds();
    // This batch came after the last poll that emptied the stack; when this one empties it
    // too, the next batch comes after this reading began.
    const bool placedAfterKnown = drained_known_;
    const int64_t placedAfterUs = drained_at_us_;
    if (drained) {
        // On the timer's count no later than when the library found no more (the wall clock
        // then, against the wall readings around the timer's).
        const int64_t sinceUs = (qMax<qint64>(0, last_reading_after_ms_ - drainedMs) + 1) * 1000;
        drained_at_us_ = rounds_->nowUs() - sinceUs - kLateCompletionUs;
        drained_known_ = true;
    }
    if (batch_.empty())
        return false;
    // The library hands out a whole round when every entry was written since it last read
    // them. Before the reading began, when the newest entry read was written again (checked
    // before the reading), or when the writer stood elsewhere than where the reading began
    // and did not move during it (a newest entry written again alike, a whole number of
    // timer rounds later): the writer went round past the reading, and the round is read
    // oldest first from the writer's position. A writer that moved on during the reading
    // (and had not gone round before it) wrote the rest of the round ahead of the reading:
    // the round as handed out is in the order it was written.
    const int writerAfter = writerPosition();
    // (A round that holds entries read by index before is the library catching up with them.)
    const bool movedWhileRead = writerBefore >= 0 && writerAfter >= 0 && writerBefore != writerAfter;
    const bool newRound = full_round_read_ && readBefore == 0;
    if (newRound && !movedWhileRead && writerBefore >= 0 && uint32_t(writerBefore) != readFrom)
        rollOver = true;
    const bool lapped = rollOver || (newRound && !movedWhileRead) || batch_.size() > size;
    if (lappedInReading) {
        // Put in the writer's order by readStackAfterLapInReading.
    } else if (lapped) {
        // Time tags cannot order a round of the stack longer than the timer's round: the
        // writer's position does.
        if (writerBefore >= 0 && writerBefore == writerAfter && batch_.size() == size) {
            // The writer stood still while the round was read: the oldest entry is the one it
            // writes next.
            const uint32_t oldest = uint32_t(writerAfter);
            std::stable_sort(batch_.begin(), batch_.end(), [oldest, size](const Read& a, const Read& b) {
                return (a.position + size - oldest) % size < (b.position + size - oldest) % size;
            });
        } else {
            // The writer moved on while the round was read: by time tags, as before (right
            // while the round lasts less than the timer's).
            orderLappedBatch();
            fillGapsOfLappedBatch();
        }
    } else if (timed_before_ && readFrom != next_pos_) {
        // Entries read by index come before the ones handed out: stack order from the
        // entry after the newest message timed.
        const uint32_t from = next_pos_;
        std::stable_sort(batch_.begin(), batch_.end(), [from, size](const Read& a, const Read& b) {
            return (a.position + size - from) % size < (b.position + size - from) % size;
        });
    }
    for (const Read& r : batch_)
        position_tags_[r.position] = r.message.timeTag;
    placeBatch(placedAfterKnown, placedAfterUs, readEndMs, heldFrom == kNotHeld ? 0 : heldFrom, heldReadEndMs);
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
    newest_rewritten_ = false;
    const bool controller = device_->mode() == trace::kBcMode;
    // A controller's losses are found from its frame's passes, message by message.
    if (timed_before_ && !controller) {
        bool failed = false;
        rollOver = lastMessageOverwritten(failed);
        if (failed)
            return false;
    }
    if (position_tags_.size() != device_->stackSize()) {
        position_tags_.assign(device_->stackSize(), 0);
        read_by_index_.assign(device_->stackSize(), 0);
    }
    // The adapter is read without any lock: a reader of the trace never delays it.
    if (!(controller ? readControllerBatch() : readBatch(rollOver)))
        return false;

    QMutexLocker holderLock(&holder_->lock());
    QMutexLocker traceLock(trace_->mutex());
    int handled = 0;
    for (Read& read : batch_) {
        read.message.time = 0;
        position_ = read.position;
        current_kept_ = controller ? &controller_batch_[size_t(&read - batch_.data())] : nullptr;
        current_at_us_ = read.atUs;
        if (read.lossBefore)
            rollOver = true;
        holder_->statMessage(read.message);
        if (!handleMsg(read.message, rollOver))
            break; // what was stored before the failure is still news
        next_pos_ = (read.position + 1) % device_->stackSize();
        ++handled;
    }
    if (handled > 0) {
        timed_before_ = true;
        newest_entry_ = batch_[size_t(handled) - 1].message;
    }
    return handled > 0;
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
    if (growing_->size() == 0) {
        // A terminal's or a monitor's first message is the trace's start: its time on the bus,
        // not the poll's, which may come a while later.
        const QDateTime base = device_->mode() == kBcMode ? QDateTime::currentDateTime()
                                                         : QDateTime::fromMSecsSinceEpoch(messageWallUs() / 1000);
        if (!growing_->setBaseTime(base))
            return failed();
        if (device_->mode() != kBcMode) {
            ltag_ = m.timeTag;
            if (device_->isStackRollOver())
                rollOver = true;
        }
    }
    const uint64_t delta = timeMessage(m, rollOver);
    if (rollOver) {
        m.setRollOver();
        ++losses_;
    }
    rollOver = false;
    m.time = last_time_ + delta;
    ltag_ = m.timeTag;
    last_time_ = m.time;
    if (!growing_->write(m))
        return failed();
    const int prev = device_->exchangeLastIndex(m, int(growing_->size()) - 1);
    if (prev != -1) {
        Message earlier;
        if (!growing_->message(unsigned(prev), earlier))
            return failed();
        earlier.setSuperseded();
        if (!growing_->setMessageWithoutLockAndSig(unsigned(prev), earlier))
            return failed();
    }
    return true;
}

UpdateStackTrace::UpdateStackTrace(StackTrace* trace, Device* device, StatCollectorHolder* holder, WatchClock* clock)
    : MTTraceWatcher(trace, device, holder, clock), ring_(trace),
      utcOffsetSeconds_(QDateTime::currentDateTime().offsetFromUtc())
{
}

UpdateStackTrace::~UpdateStackTrace()
{
    stop();
}

bool UpdateStackTrace::handleMsg(Message& m, bool& rollOver)
{
    const uint32_t p = position();
    const uint32_t size = ring_->stackSize();
    const int prev = device_->exchangeLastIndex(m, int(p));
    if (device_->mode() != kBcMode && ring_->count() == 0) {
        ltag_ = m.timeTag;
        if (device_->isStackRollOver())
            rollOver = true;
    }
    if (prev != -1)
        ring_->extra(uint32_t(prev)).superseded = true;
    const uint64_t delta = timeMessage(m, rollOver);
    StackTrace::ExtraMesData& extra = ring_->extra(p);
    extra.superseded = false;
    extra.rollOver = rollOver;
    if (rollOver)
        ++losses_;
    rollOver = false;
    if (fullRingSumKnown_)
        fullRingSum_ += delta - extra.delta; // the full ring's entry at p is replaced
    extra.delta = delta;
    ring_->setEntry(p, m);
    ltag_ = m.timeTag;
    if (anchored_)
        newestUs_ += int64_t(delta);
    const uint32_t next = (p + 1) % size;
    if (ring_->count() == size)
        return true;
    if (next == ring_->start())
        ring_->setCount(size);
    else
        ring_->setCount(qMin(ring_->count() + 1, size));
    return true;
}

void UpdateStackTrace::anchorBaseTime()
{
    const uint32_t size = ring_->stackSize();
    const uint32_t start = ring_->start();
    const uint32_t count = ring_->count();
    if (!anchored_) {
        // The newest entry is as old as the adapter's timer says at the poll that read it;
        // from then on each entry's time follows the one before by its delta.
        newestUs_ = pollWallUs() - int64_t(newestAgeUs());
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
    ring_->setBaseTimeInPlace(QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, utcOffsetSeconds_),
                              uint64_t(baseUs_ - ms * 1000));
}

bool UpdateStackTrace::handleNewMsgs()
{
    if (!MTTraceWatcher::handleNewMsgs())
        return false;
    QMutexLocker lock(ring_->mutex());
    if (ring_->count() == ring_->stackSize())
        ring_->setStart(nextPosition());
    anchorBaseTime();
    return true;
}

void reportErrorsToUser(MTTraceWatcher& watcher, QObject* context)
{
    QObject::connect(
        &watcher, &MTTraceWatcher::error, context, [](const QString& text) { mko::core::Output::error(text); },
        Qt::QueuedConnection);
}

} // namespace trace

#include "shared/trace/trace_watcher.h"

#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/device_cash.h"
#include "framework/core/msp_error.h"
#include "framework/core/msp_wrappers.h"
#include "shared/trace/device.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/trace.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QtDebug>

namespace {

constexpr unsigned short kNextMessage = MSP_NEXT_MESSAGE;
constexpr int kNoNextMessage = MSP_ERR_NO_NEXT_MESSAGE;
constexpr int kTimeTagRegister = 5;
constexpr int kUsbBus = 2;

QString libraryText(int code)
{
    return to_qstring(msp::error_text(code));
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
    }
    wait();
}

void MTTraceWatcher::startClocks()
{
    previous_poll_end_ = clock_->nowMs();
    clock_origin_ = previous_poll_end_;
    clock_last_ = 0;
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
    startClocks();
    // Polls start a period apart: the sleep is what is left of the period after the
    // poll's own work, measured finer than a millisecond (whole milliseconds counted
    // from the end of the previous poll would include its sleep and make every other
    // poll follow at once).
    const qint64 periodUs = qint64(period_) * 1000;
    QElapsedTimer pollTimer;
    for (;;) {
        bool stopping = false;
        {
            QMutexLocker lock(&stop_mutex_);
            stopping = stop_;
        }
        if (stopping) {
            // Messages completed since the last poll belong to the run: without this poll
            // a run that ends between two polls would lose its last messages.
            pollOnce();
            return;
        }
        pollTimer.start();
        pollOnce();
        const qint64 tookUs = pollTimer.nsecsElapsed() / 1000;
        if (tookUs <= periodUs)
            usleep(static_cast<unsigned long>(periodUs - tookUs));
        else if (device_->busType() == kUsbBus) // an overdue poll must not flood the USB bus
            msleep(1);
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

bool MTTraceWatcher::lastMessageOverwritten(qint64 fromLastCall, bool& failed)
{
    const uint32_t size = device_->stackSize();
    const uint32_t last = (stack_index_ + size - 1) % size;
    if (cacheLatchedByUs())
        cash_RetrievePreparationLatch(device_->stack());
    msp_Message m{};
    if (const int r = msp_RetrieveMessage(device_->stack(), uint16_t(last), &m)) {
        emit error(QStringLiteral("Ошибка при получении последнего сообщения: %1").arg(libraryText(r)));
        failed = true;
        return false;
    }
    // The timer wraps after 65536 ticks: a longer silence may hide a whole lap of the stack.
    const uint64_t timerMax = (uint64_t(device_->timerUnit()) * 65535 + 999) / 1000;
    bool overwritten = false;
    if (uint64_t(fromLastCall) > timerMax) {
        qDebug("%s: fromLastCall(%d) > timerMax", "MTTraceWatcher::handleNewMsgs", int(fromLastCall));
        overwritten = true;
    } else {
        overwritten = ltag_ != m.timeTag;
        // A bus controller rewrites its last entry one frame period later on every pass.
        if (overwritten && device_->mode() == trace::kBcMode && stack_index_ == 0) {
            int64_t gap = int64_t(m.timeTag) - int64_t(ltag_);
            if (gap < 0)
                gap += 65536;
            gap *= device_->timerUnit();
            const int64_t period = uint16_t(msp_GetFrameProp(device_->stack(), MSP_FRAMEPROP_PERIOD));
            const int64_t limit = 3 * (period * 100) / 2;
            if (gap < limit)
                overwritten = false;
        }
        if (overwritten)
            qDebug("%s: ltag_(%u) do not match previous message timetag(%u)", "MTTraceWatcher::handleNewMsgs",
                   unsigned(ltag_), unsigned(m.timeTag));
    }
    // The first new message is timed from the message now in the last entry.
    if (overwritten)
        ltag_ = m.timeTag;
    return overwritten;
}

// A new pass of the frame may rewrite entry 0 without reporting it as new: then it is read by
// its index. The pass may as well have written it, reported as new, just after the read of the
// next message found nothing: read by index, it would keep its "new" mark and come back from
// the next read as a second copy, with the library's read position one entry behind ours from
// then on. So the next message is asked for once more before the entry is read by index.
int MTTraceWatcher::retrieveNewPassEntry0(trace::Message& m, bool autoUpdate)
{
    const int stack = device_->stack();
    if (autoUpdate)
        cash_RetrievePreparationLatch(stack);
    const int r = msp_RetrieveMessage(stack, kNextMessage, &m);
    return r == kNoNextMessage ? msp_RetrieveMessage(stack, 0, &m) : r;
}

bool MTTraceWatcher::handleNewMsgs()
{
    QMutexLocker holderLock(&holder_->lock());
    QMutexLocker traceLock(trace_->mutex());
    device_->reset();
    DeviceCash* cash = device_->cash();
    if (cacheLatchedByUs())
        cash->refresh();

    msp_ReadReg(device_->handle(), kTimeTagRegister);
    if (const int code = msp_GetLastError()) {
        emit error(QStringLiteral("Не могу узнать текущее значение таймера: %1").arg(libraryText(code)));
        return false;
    }
    const qint64 fromLastCall = pollElapsed();
    bool rollOver = false;
    if (trace_->size() > 0) {
        bool failed = false;
        rollOver = lastMessageOverwritten(fromLastCall, failed);
        if (failed)
            return false;
    }
    if (cacheLatchedByUs())
        cash_RetrievePreparationLatch(device_->stack());

    const int stack = device_->stack();
    const bool controller = device_->mode() == trace::kBcMode;
    const bool autoUpdate = cash != nullptr && cash->is_auto_update_on();
    int handled = 0;
    trace::Message m;
    for (;;) {
        if (autoUpdate)
            cash_RetrievePreparationLatch(stack);
        int r = msp_RetrieveMessage(stack, kNextMessage, &m);
        if (r == kNoNextMessage && controller && stack_index_ == 0 && entry0_tag_ != msp_ReadStackWord(stack, 0, 1) &&
            msp_GetMessageStatus(stack, 0) == MSP_ENTRY_COMPLETE)
            r = retrieveNewPassEntry0(m, autoUpdate);
        if (r != 0) {
            // A failed read is not the end of the messages: count it and tell the user once.
            if (r != kNoNextMessage && read_errors_.fetch_add(1) == 0)
                emit error(QStringLiteral("Ошибка при получении сообщения: %1").arg(libraryText(r)));
            return handled > 0;
        }
        if (stack_index_ == 0)
            entry0_tag_ = m.timeTag;
        m.time = 0;
        holder_->statMessage(m);
        if (!handleMsg(m, rollOver))
            return handled > 0; // what was stored before the failure is still news
        ++handled;
    }
}

uint64_t MTTraceWatcher::messageDelta(const trace::Message& message)
{
    const uint64_t unit = device_->timerUnit();
    const uint64_t period = unit * 65536;
    const uint64_t t = message.timeTag;
    const uint64_t diff = t >= ltag_ ? t - ltag_ : t + 65536 - ltag_;
    const uint64_t last = clock_last_;
    const uint64_t now = clockNow();
    const uint64_t whole = ((now - last) * 1000 / period) * period;
    return diff * unit + whole;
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
        if (!growing_->setBaseTime(QDateTime::currentDateTime()))
            return failed();
        if (device_->mode() != kBcMode) {
            ltag_ = m.timeTag;
            if (device_->isStackRollOver())
                rollOver = true;
        }
    }
    if (rollOver)
        m.setRollOver();
    rollOver = false;
    m.time = last_time_ + messageDelta(m);
    ltag_ = m.timeTag;
    last_time_ = m.time;
    stack_index_ = (stack_index_ + 1) % device_->stackSize();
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
    const uint32_t p = stack_index_;
    const uint32_t size = ring_->stackSize();
    const int prev = device_->exchangeLastIndex(m, int(p));
    if (device_->mode() != kBcMode && ring_->count() == 0) {
        ltag_ = m.timeTag;
        if (device_->isStackRollOver())
            rollOver = true;
    }
    if (prev != -1)
        ring_->extra(uint32_t(prev)).superseded = true;
    StackTrace::ExtraMesData& extra = ring_->extra(p);
    extra.superseded = false;
    extra.rollOver = rollOver;
    rollOver = false;
    const uint64_t delta = messageDelta(m);
    if (fullRingSumKnown_)
        fullRingSum_ += delta - extra.delta; // the full ring's entry at p is replaced
    extra.delta = delta;
    ring_->setEntry(p, m);
    ltag_ = m.timeTag;
    stack_index_ = (p + 1) % size;
    if (ring_->count() == size)
        return true;
    if (stack_index_ == ring_->start())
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
    uint64_t newest = 0;
    if (count == size) {
        // Every poll of a full ring anchors again: the sum of all its deltas is kept as
        // entries are replaced, instead of adding up the whole ring a thousand times a second.
        if (!fullRingSumKnown_) {
            fullRingSum_ = 0;
            for (uint32_t p = 0; p < size; ++p)
                fullRingSum_ += ring_->extra(p).delta;
            fullRingSumKnown_ = true;
        }
        newest = fullRingSum_ - ring_->extra(start).delta;
    } else {
        for (uint32_t k = 1; k < count; ++k)
            newest += ring_->extra((start + k) % size).delta;
    }
    // Local time at the offset taken when the watcher was made: a local-time QDateTime made
    // or moved here would re-read the time zone (a stat of the zone file) on every poll.
    const qint64 base = QDateTime::currentMSecsSinceEpoch() - qint64(newest / 1000);
    ring_->setBaseTimeInPlace(QDateTime::fromMSecsSinceEpoch(base, Qt::OffsetFromUTC, utcOffsetSeconds_));
}

bool UpdateStackTrace::handleNewMsgs()
{
    const uint32_t before = ring_->size();
    if (!MTTraceWatcher::handleNewMsgs())
        return false;
    QMutexLocker lock(ring_->mutex());
    if (ring_->count() == ring_->stackSize()) {
        ring_->setStart(stack_index_);
        anchorBaseTime();
    } else if (before == 0 && ring_->count() > 0) {
        anchorBaseTime();
    }
    return true;
}

void reportErrorsToUser(MTTraceWatcher& watcher, QObject* context)
{
    QObject::connect(
        &watcher, &MTTraceWatcher::error, context, [](const QString& text) { mko::core::Output::error(text); },
        Qt::QueuedConnection);
}

} // namespace trace

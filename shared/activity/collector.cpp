/*
 * Counts bus messages and turns the counts into activity classes on a timer. statMessage() uses
 * the format to pair command and status words and passes each pair to countMessage(), which
 * updates the bus and terminal counters it concerns. One mutex is shared with all the statistics,
 * so an evaluation never sees a half-counted message. evaluateAll() and clearAll() collect their
 * announcements under that mutex and send them after releasing it.
 */
#include "shared/activity/collector.h"

#include "framework/core/base/check.h"
#include "shared/activity/filters.h"
#include "shared/trace/message.h"
#include "shared/trace/render/message_errors.h"

#include <QTimerEvent>

#include <ctime>
#include <vector>

namespace {

constexpr uint16_t kModeTransmitLastCommand = 18;

// Status word bits.
constexpr uint16_t kMessageError = 0x400;
constexpr uint16_t kStatusFlags = 0x105; // service request, subsystem flag, terminal flag
constexpr uint16_t kBusy = 0x008;

// Error flags of the exchange.
constexpr uint16_t kFormatError = 0x400;
constexpr uint16_t kNoAnswerErrors = 0x20C;

constexpr uint16_t kTransmitBit = 0x400;

int64_t system_seconds()
{
    return int64_t(time(NULL));
}

} // namespace

ActivityCollector::ActivityCollector(QObject* parent, Clock clock)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock(system_seconds)), bus_(&mutex_)
{
    // time() reports failure as -1, so a clock that does not work is caught here at the start.
    MKO_CHECK(clock_() != int64_t(-1));
    for (auto& rt : rts_)
        rt = std::make_unique<ActivityDetailedStat>(&mutex_);
    // Precise: a coarse timer may stretch the 100 ms period by a few milliseconds.
    timer_id_ = startTimer(100, Qt::PreciseTimer);
}

ActivityCollector::~ActivityCollector()
{
    killTimer(timer_id_);
}

ActivityDetailedStat& ActivityCollector::rtStat(int rt)
{
    MKO_CHECK(0 <= rt && rt < RT_NUM);
    return *rts_[rt];
}

void ActivityCollector::setDevice(const QString& id, uint16_t mode)
{
    // countMessage() reads the mode on the watcher's thread, hence the atomic. The relaxed store
    // gives no ordering for device_id_, which is a plain string.
    mode_.store(mode, std::memory_order_relaxed);
    device_id_ = id;
    emit monitoringDeviceChanged();
}

void ActivityCollector::statMessage(uint16_t format, uint16_t errors, uint16_t command, uint16_t status,
                                    uint16_t command2, uint16_t status2)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Read once, so all counters hit by this message carry the same time.
    const int64_t now = clock_();
    ActivityCounterSet& busTotal = bus_.totalSet();
    // The bus total is hit here, once per message whatever its format or outcome. countMessage()
    // leaves it out, or a terminal-to-terminal transfer would count twice.
    busTotal[ActivityCounterSet::Total].hit(now);
    switch (format) {
    case trace::kBcToRt:
    case trace::kRtToBc:
        countMessage(command, 0, status, errors, 0, now);
        break;
    case trace::kRtToRt:
        // The transmitting terminal is judged first; the receiving side counts only
        // when that exchange was valid.
        if (countMessage(command2, 1, status, errors, 0, now))
            countMessage(command, 0, status2, errors, SecondSide, now);
        break;
    case trace::kModeNoData:
    case trace::kModeDataToRt:
    case trace::kModeDataFromRt:
        // "Transmit last command" answers with the status of the previous exchange.
        countMessage(command, 0, status, errors, (command & 31) == kModeTransmitLastCommand ? IgnoreStatus : 0, now);
        break;
    case trace::kBroadcastBcToRt:
    case trace::kBroadcastModeNoData:
    case trace::kBroadcastModeData:
        // No terminal answers a broadcast, so there is no status word to judge.
        countMessage(command, 0, status, errors, IgnoreStatus, now);
        break;
    // The transmitting terminal still answers, so its status is judged; the receivers of the
    // broadcast stay silent.
    case trace::kBroadcastRtToRt:
        if (countMessage(command2, 1, status, errors, 0, now))
            countMessage(command, 0, status2, errors, IgnoreStatus | SecondSide, now);
        break;
    default:
        warnUnhandledFormat(format);
        break;
    }
    busTotal.changed = true;
}

void ActivityCollector::warnUnhandledFormat(uint16_t format)
{
    // Once per format: a warning per message would write the log from the watcher's
    // 1 ms loop for every such message on the bus.
    const uint32_t bit = 1u << (format < 31 ? format : 31);
    // fetch_or returns the old bits, so only the first call for a bit gets past. Formats from 31
    // up share bit 31: after a warning for 35, format 40 is silent.
    if (unhandled_formats_.fetch_or(bit, std::memory_order_relaxed) & bit)
        return;
    qDebug("%s: not handled class of message", "ActivityCollector::statMessage");
}

// Counts one terminal's part of an exchange and returns true only if it was valid, which lets
// statMessage() go on to the second terminal. With SecondSide the error word is not judged again,
// because the first call has already done so; only the status can then make the part invalid.
bool ActivityCollector::countMessage(uint16_t word, int commandWordNumber, uint16_t status, uint16_t errors,
                                     int options, int64_t now)
{
    const bool ignoreStatus = options & IgnoreStatus;
    const bool secondSide = options & SecondSide;
    const uint16_t mode = deviceMode();
    // Leaves before the word is split, so a failed command word is charged to the bus total and to
    // no terminal.
    if (!secondSide && commandWordFailed(mode, commandWordNumber, errors)) {
        bus_.totalSet()[ActivityCounterSet::Invalid].hit(now);
        return false;
    }

    // Example: 0x2C41 gives terminal 5, subaddress 2 and the transmit bit set. A 16-bit word
    // shifted by 11 is at most 31, so the index into rts_ stays in range.
    const int rt = word >> 11;
    const int subaddress = (word >> 5) & 31;
    const bool transmit = word & kTransmitBit;
    ActivityDetailedStat& terminal = *rts_[rt];
    // The bus keeps its sets by terminal, a terminal keeps its own by subaddress; the second
    // argument is true for receive.
    ActivityCounterSet* scopes[] = {
        &bus_.totalSet(),
        &terminal.totalSet(),
        &bus_.set(rt, !transmit),
        &terminal.set(subaddress, !transmit),
    };
    const auto hitAll = [&](ActivityCounterSet::Index index) {
        for (ActivityCounterSet* scope : scopes)
            (*scope)[index].hit(now);
    };

    hitAll(transmit ? ActivityCounterSet::Transmit : ActivityCounterSet::Receive);
    // Starts at 1 because statMessage() takes care of the bus total, both its Total counter and
    // its changed flag.
    for (int i = 1; i < 4; ++i) {
        scopes[i]->changed = true;
        (*scopes[i])[ActivityCounterSet::Total].hit(now);
    }

    // A busy answer explains a short or missing data part.
    const uint16_t adjusted = effective_errors(errors, status, mode, kBusy);
    if ((!ignoreStatus && (status & kMessageError)) || (!secondSide && (adjusted & kFormatError))) {
        hitAll(ActivityCounterSet::Invalid);
        return false;
    }
    // Tests the raw errors, not the adjusted ones, so a busy status does not excuse these flags.
    if (!secondSide && (errors & kNoAnswerErrors)) {
        hitAll(ActivityCounterSet::NoAnswer);
        return false;
    }
    // The flags below come on top of Valid: a status of 0x008 counts as Valid and as Busy.
    hitAll(ActivityCounterSet::Valid);
    if (!ignoreStatus) {
        if (status & kStatusFlags)
            hitAll(ActivityCounterSet::StatusFlags);
        if (status & kBusy)
            hitAll(ActivityCounterSet::Busy);
    }
    return true;
}

void ActivityCollector::stateChanged(int state)
{
    bus_.stateChanged(state);
    for (auto& rt : rts_)
        rt->stateChanged(state);
}

void ActivityCollector::clearAll()
{
    // Slot 0 belongs to the bus and slot i to terminal i - 1, which makes 33 lists.
    std::vector<ActivityDetailedStat::PendingList> pending(RT_NUM + 1);
    {
        // One lock spans all the resets, so no message is counted between clearing the bus and
        // clearing the last terminal.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (int i = 0; i <= RT_NUM; ++i) {
            ActivityDetailedStat& stat = i == 0 ? bus_ : *rts_[i - 1];
            stat.reset();
            // The state is unchanged, so this re-announces every class.
            const int state = stat.state();
            if (state >= ActivityDetailedStat::Running && state <= ActivityDetailedStat::NoDevice)
                stat.collectAnnouncement(pending[size_t(i)]);
        }
    }
    // Sent without the lock, so that whatever the receivers do does not hold up the watcher's
    // thread.
    for (int i = 0; i <= RT_NUM; ++i)
        (i == 0 ? bus_ : *rts_[i - 1]).send(pending[size_t(i)]);
}

void ActivityCollector::evaluateAll()
{
    std::vector<ActivityDetailedStat::PendingList> pending(RT_NUM + 1);
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // One time for all statistics, so that the bus and its terminals are judged at the same
        // moment.
        const int64_t now = clock_();
        for (int i = 0; i <= RT_NUM; ++i)
            (i == 0 ? bus_ : *rts_[i - 1]).collectEvaluation(now, pending[size_t(i)]);
    }
    for (int i = 0; i <= RT_NUM; ++i)
        (i == 0 ? bus_ : *rts_[i - 1]).send(pending[size_t(i)]);
}

// The constructor's timer is the only one this class starts, so the timer id needs no check.
void ActivityCollector::timerEvent(QTimerEvent* event)
{
    evaluateAll();
    event->accept();
}

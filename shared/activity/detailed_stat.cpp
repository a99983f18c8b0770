/*
 * Turns the raw message counters into activity classes and sends them to the views as signals.
 * Evaluation and announcement both work in two phases: under the mutex they gather the signals in
 * a local list, and once the lock's scope has ended send() emits them in that order. An evaluation
 * reports the sets that were touched or have yet to fade, an announcement every class of the
 * scope. The recent class is stored by an evaluation and merely read by the getters, whereas the
 * total class is computed from the counts on request.
 */
#include "shared/activity/detailed_stat.h"

#include "framework/core/base/check.h"


namespace {

// Upper bound of the signals one announcement or evaluation sends.
constexpr size_t kMostPending = 2 + 4 * ActivityDetailedStat::DETAILED_NUM;

} // namespace

ActivityDetailedStat::ActivityDetailedStat(std::recursive_mutex* mutex) : mutex_(mutex)
{
    // Must come before reset(), which already locks through this pointer.
    MKO_CHECK(mutex_ != NULL);
    reset();
}

void ActivityDetailedStat::stateChanged(int state)
{
    PendingList pending;
    {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        state_ = state;
        if (state < Running || state > NoDevice) {
            qDebug("%s: wrong state event", "ActivityDetailedStat::stateChanged");
            return;
        }
        collectAnnouncement(pending);
    }
    send(pending);
}

int ActivityDetailedStat::state() const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return state_;
}

void ActivityDetailedStat::announce()
{
    PendingList pending;
    {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        collectAnnouncement(pending);
    }
    send(pending);
}

void ActivityDetailedStat::evaluate(int64_t now)
{
    PendingList pending;
    {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        collectEvaluation(now, pending);
    }
    send(pending);
}

void ActivityDetailedStat::reset()
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    // The sets keep their changed flags, so one touched before the reset still reports at the next
    // evaluation. No signal is queued here; announce() shows the cleared state at once.
    total_.reset();
    for (int id = 0; id < DETAILED_NUM; ++id) {
        in_[id].reset();
        out_[id].reset();
    }
}

ActivityClasses ActivityDetailedStat::lastActivity() const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return reporting() ? total_.lastClass : acOff;
}

ActivityClasses ActivityDetailedStat::totalActivity() const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return reporting() ? total_.totalClass() : acOff;
}

ActivityClasses ActivityDetailedStat::lastActivityFor(int id, bool in) const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return reporting() ? constSet(id, in).lastClass : acOff;
}

ActivityClasses ActivityDetailedStat::totalActivityFor(int id, bool in) const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return reporting() ? constSet(id, in).totalClass() : acOff;
}

ActivityCounterSet ActivityDetailedStat::totalCounters() const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    // The copy is made under the lock, so its counts belong to one moment. Unlike the classes, the
    // counts stay readable in any state.
    return total_;
}

ActivityCounterSet ActivityDetailedStat::countersFor(int id, bool in) const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return constSet(id, in);
}

ActivityCounterSet& ActivityDetailedStat::set(int id, bool in)
{
    // The cast takes away just the const added by constSet(), which keeps the range check for ids
    // 0 to 31 in one place.
    return const_cast<ActivityCounterSet&>(constSet(id, in));
}

const ActivityCounterSet& ActivityDetailedStat::constSet(int id, bool in) const
{
    MKO_CHECK(0 <= id && id < DETAILED_NUM);
    return in ? in_[id] : out_[id];
}

void ActivityDetailedStat::collectEvaluation(int64_t now, PendingList& pending)
{
    // Taken again although the caller may hold it already, as evaluate() does; a non-recursive
    // mutex would deadlock here.
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    pending.reserve(pending.size() + kMostPending);
    // Sets that are idle and untouched stay quiet: the recency test runs only where
    // something happened or the recent activity has yet to fade.
    if (total_.changed || total_.lastClass != acIdle) {
        // With the latest hit at second 100, an evaluation at 102 still gives its class (102 - 100
        // = 2), and one at 103 gives acIdle. That acIdle is sent once; from then on the untouched
        // set fails the test above and stays silent.
        total_.lastClass = total_.recentClass(now);
        pending.push_back({Pending::Last, 0, total_.lastClass});
    }
    for (int id = 0; id < DETAILED_NUM; ++id) {
        ActivityCounterSet& in = in_[id];
        ActivityCounterSet& out = out_[id];
        const uint8_t index = uint8_t(id);
        if (in.changed || in.lastClass != acIdle) {
            in.lastClass = in.recentClass(now);
            pending.push_back({Pending::LastIn, index, in.lastClass});
        }
        if (out.changed || out.lastClass != acIdle) {
            out.lastClass = out.recentClass(now);
            pending.push_back({Pending::LastOut, index, out.lastClass});
        }
        // Cleared after the recency test above, which reads the flag too. The total class does not
        // fade with time, so an untouched set needs no signal.
        if (in.changed) {
            in.changed = false;
            pending.push_back({Pending::TotalIn, index, in.totalClass()});
        }
        if (out.changed) {
            out.changed = false;
            pending.push_back({Pending::TotalOut, index, out.totalClass()});
        }
    }
    if (total_.changed) {
        total_.changed = false;
        pending.push_back({Pending::Total, 0, totalActivity()});
    }
}

void ActivityDetailedStat::collectAnnouncement(PendingList& pending) const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    pending.reserve(pending.size() + kMostPending);
    // The getters are used rather than the sets, so that each class becomes acOff when the state
    // is not Running.
    pending.push_back({Pending::Last, 0, lastActivity()});
    pending.push_back({Pending::Total, 0, totalActivity()});
    for (int id = 0; id < DETAILED_NUM; ++id) {
        const uint8_t index = uint8_t(id);
        pending.push_back({Pending::LastOut, index, lastActivityFor(id, false)});
        pending.push_back({Pending::TotalOut, index, totalActivityFor(id, false)});
        pending.push_back({Pending::LastIn, index, lastActivityFor(id, true)});
        pending.push_back({Pending::TotalIn, index, totalActivityFor(id, true)});
    }
}

void ActivityDetailedStat::send(const PendingList& pending)
{
    // The classes are those of the moment of gathering, so counts that a slot reads from here can
    // already be newer.
    for (const Pending& signal : pending) {
        switch (signal.kind) {
        case Pending::Last:
            emit lastActivityChanged(signal.activity);
            break;
        case Pending::Total:
            emit totalActivityChanged(signal.activity);
            break;
        case Pending::LastOut:
            emit lastActivityForOutRTChanged(signal.id, signal.activity);
            break;
        case Pending::TotalOut:
            emit totalActivityForOutRTChanged(signal.id, signal.activity);
            break;
        case Pending::LastIn:
            emit lastActivityForInRTChanged(signal.id, signal.activity);
            break;
        case Pending::TotalIn:
            emit totalActivityForInRTChanged(signal.id, signal.activity);
            break;
        }
    }
}

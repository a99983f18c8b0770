#pragma once
// The statistics of one scope with its 32 parts in each direction: the bus with its
// terminals, or one terminal with its subaddresses. Indicators and windows follow it
// through its signals; the counts are read as copies.
//
// Every operation takes the owning collector's recursive mutex. Signals go out only after
// that mutex is released, so a slot never runs while the trace watcher waits for it.

#include "shared/activity/counters.h"

#include <QObject>

#include <cstdint>
#include <vector>

#include <mutex>

class ActivityDetailedStat : public QObject {
    Q_OBJECT
public:
    static constexpr int DETAILED_NUM = 32;

    enum State { Running = 0, Stopped = 1, NoDevice = 2 };

    // One signal to send once the mutex is released.
    struct Pending {
        enum Kind : uint8_t { Last, Total, LastOut, TotalOut, LastIn, TotalIn };
        Kind kind;
        uint8_t id;
        ActivityClasses activity;
    };
    using PendingList = std::vector<Pending>;

    // `mutex` belongs to the collector and outlives the statistic.
    explicit ActivityDetailedStat(std::recursive_mutex* mutex);

    std::recursive_mutex* mutex() const { return mutex_; }

    // Stores 0 running, 1 stopped or 2 no device, and announces every class.
    void stateChanged(int state);
    int state() const;
    // Sends every class as the getters give it, so new indicators show them at once.
    void announce();
    // Turns the counters into classes at the time `now` (seconds since the epoch).
    void evaluate(int64_t now);
    // Clears every counter set of the scope.
    void reset();

    // acOff while stopped or without device, else what the counters say.
    ActivityClasses lastActivity() const;
    ActivityClasses totalActivity() const;
    ActivityClasses lastActivityFor(int id, bool in) const;
    ActivityClasses totalActivityFor(int id, bool in) const;

    ActivityCounterSet totalCounters() const;
    ActivityCounterSet countersFor(int id, bool in) const;

    // For the collector, which holds the mutex and sends the signals after releasing it.
    ActivityCounterSet& totalSet() { return total_; }
    ActivityCounterSet& set(int id, bool in);
    void collectEvaluation(int64_t now, PendingList& pending);
    void collectAnnouncement(PendingList& pending) const;
    void send(const PendingList& pending);

signals:
    void lastActivityChanged(ActivityClasses activity);
    void totalActivityChanged(ActivityClasses activity);
    void lastActivityForOutRTChanged(int id, ActivityClasses activity);
    void totalActivityForOutRTChanged(int id, ActivityClasses activity);
    void lastActivityForInRTChanged(int id, ActivityClasses activity);
    void totalActivityForInRTChanged(int id, ActivityClasses activity);

private:
    bool reporting() const { return state_ == Running; }
    const ActivityCounterSet& constSet(int id, bool in) const;

    std::recursive_mutex* mutex_;
    ActivityCounterSet total_;
    ActivityCounterSet in_[DETAILED_NUM];  // receive commands (T/R bit clear)
    ActivityCounterSet out_[DETAILED_NUM]; // transmit commands (T/R bit set)
    int state_ = NoDevice;
};

#pragma once
// Where a device control keeps the statistics collector handed to it. The trace watcher
// of the running device forwards every message it reads through the holder, holding the
// holder's lock for its whole poll; attaching and detaching take the same lock.
// Lock order of a running trace: the holder's lock, the trace's mutex, the collector's.

#include <QMutex>

#include <cstdint>

namespace trace {
struct Message;
}

// What counts bus messages for the activity statistics.
class IBusStatCollector {
public:
    virtual ~IBusStatCollector() = default;
    // One message, in the watcher's thread, with the holder's lock and the trace's mutex held.
    virtual void statMessage(uint16_t format, uint16_t errors, uint16_t command, uint16_t status,
                             uint16_t command2, uint16_t status2) = 0;
    // 0 the device runs, 1 it is open and not running, 2 there is no device (GUI thread).
    virtual void stateChanged(int state) = 0;
};

class StatCollectorHolder {
public:
    StatCollectorHolder() = default;
    StatCollectorHolder(const StatCollectorHolder&) = delete;
    StatCollectorHolder& operator=(const StatCollectorHolder&) = delete;

    // Stores the collector, or none, under the lock.
    void set(IBusStatCollector* collector);
    // The collector now held (for the owner's checks; the reader uses statMessage).
    IBusStatCollector* collector();

    // Held by the reader while it forwards messages.
    QMutex& lock() { return lock_; }

    // Hands the message's format, errors, command, status, command2 and status2 to the
    // collector, when there is one. The caller holds lock().
    void statMessage(const trace::Message& message);

private:
    IBusStatCollector* collector_ = nullptr;
    QMutex lock_;
};

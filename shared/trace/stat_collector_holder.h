#pragma once
// Where a device control keeps the statistics collector handed to it. The trace watcher
// of the running device forwards every message it reads through the holder, holding the
// holder's lock for its whole poll; attaching and detaching take the same lock.
// Lock order of a running trace: the holder's lock, the trace's mutex, the collector's.

#include "framework/core/bus_stat.h"

#include <QMutex>

#include <cstdint>

namespace trace {
struct Message;
}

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

#pragma once
// The counters of one statistics scope (a bus, a terminal, a terminal's subaddress in one
// direction) and the activity classes read from them.

#include "framework/core/bus_stat.h"

#include <cstdint>

// Hits of one kind: how many, and the second of the latest.
struct ActivityCounter {
    int64_t last = 0;   // seconds since the epoch of the latest hit; 0 when never hit
    uint64_t count = 0; // 64-bit, so that days of traffic never wrap the shown numbers

    void hit(int64_t now)
    {
        last = now;
        ++count;
    }
};

struct ActivityCounterSet {
    enum Index {
        Total = 0,   // messages
        Invalid,
        NoAnswer,
        Busy,        // shown as "АЗ"
        StatusFlags, // shown as "ЗО/НОУ/НА"
        Valid,
        Transmit,    // commands with the T/R bit set
        Receive,     // commands with the T/R bit clear
        CounterCount
    };

    ActivityCounter counters[CounterCount];
    bool changed = false;              // a message touched the set since its last evaluation
    ActivityClasses lastClass = acIdle; // the recent activity as last evaluated

    ActivityCounter& operator[](Index index) { return counters[index]; }
    const ActivityCounter& operator[](Index index) const { return counters[index]; }

    // Clears the counters and forgets the recent activity; `changed` stays.
    void reset();

    // The class of what was hit within the last 2 seconds (whole seconds) before `now`.
    ActivityClasses recentClass(int64_t now) const;
    // The class of everything hit since the last reset.
    ActivityClasses totalClass() const;
};

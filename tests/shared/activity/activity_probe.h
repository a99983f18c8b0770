#pragma once
// Test helpers for the activity statistics: command words, a clock the test turns, and
// one line that names every counter a collector holds that is not zero.

#include "shared/activity/collector.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace fixture {

// A command word: terminal, T/R bit, subaddress (or mode-code marker) and word count.
constexpr uint16_t command_word(int rt, bool transmit, int subaddress, int count)
{
    return uint16_t((rt << 11) | (transmit ? 0x400 : 0) | (subaddress << 5) | (count & 31));
}

// "ok2 tx1": the counters of one set that are not zero, in the set's order.
inline QString nonzero_counters(const ActivityCounterSet& set)
{
    static const char* const names[ActivityCounterSet::CounterCount] = {"n", "inv", "na", "busy",
                                                                         "flags", "ok", "tx", "rx"};
    QStringList parts;
    for (int i = 0; i < ActivityCounterSet::CounterCount; ++i)
        if (set.counters[i].count != 0)
            parts << QStringLiteral("%1%2").arg(QLatin1String(names[i])).arg(set.counters[i].count);
    return parts.join(QLatin1Char(' '));
}

// "bus{n1 ok1 rx1} bus.in5{...} rt5{...} rt5.in3{...}": every scope with a counter that
// is not zero, bus first, then the terminals in address order.
inline QString describe(ActivityCollector& collector)
{
    QStringList scopes;
    const auto add = [&](const QString& name, const ActivityCounterSet& set) {
        const QString counters = nonzero_counters(set);
        if (!counters.isEmpty())
            scopes << QStringLiteral("%1{%2}").arg(name, counters);
    };
    const auto add_detailed = [&](const QString& name, ActivityDetailedStat& stat) {
        add(name, stat.totalCounters());
        for (int id = 0; id < ActivityDetailedStat::DETAILED_NUM; ++id)
            add(QStringLiteral("%1.in%2").arg(name).arg(id), stat.countersFor(id, true));
        for (int id = 0; id < ActivityDetailedStat::DETAILED_NUM; ++id)
            add(QStringLiteral("%1.out%2").arg(name).arg(id), stat.countersFor(id, false));
    };
    add_detailed(QStringLiteral("bus"), collector.busStat());
    for (int rt = 0; rt < ActivityCollector::RT_NUM; ++rt)
        add_detailed(QStringLiteral("rt%1").arg(rt), collector.rtStat(rt));
    return scopes.join(QLatin1Char(' '));
}

// A clock the test sets; starts at an ordinary time of day.
struct ManualClock {
    int64_t now = 1700000000;
    ActivityCollector::Clock function()
    {
        return [this] { return now; };
    }
};

} // namespace fixture

#include "shared/activity/counters.h"

namespace {

// The judged counters, most telling first, with the class each one stands for.
struct ClassRule {
    ActivityCounterSet::Index counter;
    ActivityClasses activity;
};

constexpr ClassRule kClassOrder[] = {
    {ActivityCounterSet::Invalid, acInvalid},
    {ActivityCounterSet::NoAnswer, acNoAnswer},
    {ActivityCounterSet::StatusFlags, acStatusFlags},
    {ActivityCounterSet::Busy, acBusy},
    {ActivityCounterSet::Valid, acValid},
};

constexpr int64_t kRecentSeconds = 2;

} // namespace

void ActivityCounterSet::reset()
{
    for (ActivityCounter& counter : counters)
        counter = ActivityCounter();
    lastClass = acIdle;
}

ActivityClasses ActivityCounterSet::recentClass(int64_t now) const
{
    for (const ClassRule& rule : kClassOrder) {
        const ActivityCounter& counter = counters[rule.counter];
        // The count, not a zero time, tells a counter never hit: a clock may start at 0.
        if (counter.count != 0 && now - counter.last <= kRecentSeconds)
            return rule.activity;
    }
    return acIdle;
}

ActivityClasses ActivityCounterSet::totalClass() const
{
    for (const ClassRule& rule : kClassOrder)
        if (counters[rule.counter].count != 0)
            return rule.activity;
    return acIdle;
}

#pragma once
// The emulated bus's own record of what it carried, read through the library's hooks, and the
// bus judge (tests/support/bus_judge.h) fed with a watcher's messages and that record.

#include "shared/trace/message.h"
#include "tests/support/bus_judge.h"
#include "tests/support/run_traces.h"

#include "varnix3_emu.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace fixture {

// What the bus carried: every transaction of the bus trace, in order.
inline std::vector<vx3emu_bus_item> busMessages()
{
    std::vector<vx3emu_bus_item> sent(size_t(vx3emu_bus_trace_count(0)));
    for (size_t i = 0; i < sent.size(); ++i)
        if (vx3emu_bus_trace_get(0, int(i), &sent[i]) != 0)
            qFatal("bus trace item %d", int(i));
    return sent;
}

// A watcher's messages and the hooks' bus record, in the terms the bus judge takes.
inline void as_judged(const std::vector<trace::Message>& kept, const std::vector<vx3emu_bus_item>& sent,
                      TraceRecords& records, BusMessages& carried)
{
    records = records_of(kept);
    for (const vx3emu_bus_item& item : sent)
        carried.push_back({item.words[0], int64_t(item.start_us)});
}

// judgeFromTheRunsStart() of the bus judge on a watcher's messages and the hooks' bus record.
inline bool judgeFromTheRunsStart(const std::vector<trace::Message>& kept, const std::vector<vx3emu_bus_item>& sent,
                                  uint64_t unitUs, Lacking& lacking, QString& failure,
                                  std::vector<size_t>* carriedBy = nullptr)
{
    TraceRecords records;
    BusMessages carried;
    as_judged(kept, sent, records, carried);
    return judgeFromTheRunsStart(records, carried, unitUs, lacking, failure, carriedBy);
}

} // namespace fixture

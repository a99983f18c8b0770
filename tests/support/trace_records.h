#pragma once
// A terminal's, a monitor's or a controller's trace as the judges read it: command, time and
// the roll-over mark of each record, whether read from a trace file or taken from a watcher.

#include <cstdint>
#include <vector>

namespace fixture {

struct TraceRecord {
    uint16_t command;
    int64_t time; // microseconds from the trace's start
    bool marked;  // the roll-over mark: messages are missing before it
    uint16_t tag = 0; // the adapter's timer as the message began (none where read from a text)
};
using TraceRecords = std::vector<TraceRecord>;

} // namespace fixture

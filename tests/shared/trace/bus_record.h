#pragma once
// The emulated bus's own record of what it carried, and a judge that holds a terminal's or a
// monitor's trace against it from the run's start.

#include "shared/trace/message.h"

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

// What a trace lacks of the bus, as judgeFromTheRunsStart() finds it.
struct Lacking {
    int messages = 0; // the bus carried them, the trace lacks them
    int places = 0;   // records before which some lack (each marked)
    int marksWithNothingLacking = 0;
};

// Matches every record of a terminal's or a monitor's trace, started before the bus carried
// anything, against the bus's own record from the last record back (the last one is the bus's
// last message): each one is a message the bus carried before the one after it, at its time
// from the last within a tick (`unitUs`), and every record before which the bus carried messages
// the trace lacks carries the roll-over mark, the first record too when the bus carried messages
// before it. False with `failure` where a record breaks that.
inline bool judgeFromTheRunsStart(const std::vector<trace::Message>& kept, const std::vector<vx3emu_bus_item>& sent,
                                  uint64_t unitUs, Lacking& lacking, QString& failure)
{
    lacking = Lacking();
    if (kept.empty() || sent.empty()) {
        failure = QStringLiteral("nothing recorded");
        return false;
    }
    const int64_t lastBus = int64_t(sent.back().start_us);
    const int64_t lastKept = int64_t(kept.back().time);
    size_t after = sent.size(); // the bus's message of the record after
    for (size_t i = kept.size(); i-- > 0;) {
        const trace::Message& m = kept[i];
        const int64_t before = int64_t(m.time) - lastKept;
        size_t j = after;
        while (j-- > 0)
            if (sent[j].words[0] == m.command && qAbs(int64_t(sent[j].start_us) - lastBus - before) <= int64_t(unitUs))
                break;
        if (j == size_t(-1) || (i + 1 == kept.size() && j + 1 != sent.size())) {
            failure = QStringLiteral("record %1 of %2 (%3 at %4 us from the last) is no message the bus carried "
                                     "before the bus's message %5")
                          .arg(i).arg(kept.size()).arg(m.command, 4, 16, QLatin1Char('0')).arg(before).arg(after);
            return false;
        }
        if (i + 1 < kept.size()) {
            const size_t lost = after - j - 1;
            const trace::Message& next = kept[i + 1];
            if (lost > 0 && !next.isRollOver()) {
                failure = QStringLiteral("record %1 (the bus's message %2) lacks the mark: %3 messages lie before it "
                                         "since the record before")
                              .arg(i + 1).arg(after).arg(lost);
                return false;
            }
            lacking.messages += int(lost);
            lacking.places += lost > 0 ? 1 : 0;
            lacking.marksWithNothingLacking += lost == 0 && next.isRollOver() ? 1 : 0;
        }
        after = j;
    }
    if (after > 0 && !kept.front().isRollOver()) {
        failure = QStringLiteral("record 0 (the bus's message %1) lacks the mark: the bus carried %1 messages "
                                 "before it")
                      .arg(after);
        return false;
    }
    lacking.messages += int(after);
    lacking.places += after > 0 ? 1 : 0;
    return true;
}

} // namespace fixture

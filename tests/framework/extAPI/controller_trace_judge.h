#pragma once
// A bus controller's whole trace judged against the monitor's trace of the same run, which
// recorded every message the controller sent: each record of the controller is, in order, a
// message the monitor saw after the one the record before stands for, at the monitor's time
// within the two timers' ticks; it carries the roll-over mark exactly where messages the
// monitor saw are missing before it; the trace goes on to the run's end; the program tells,
// once, the passes that lack messages, each once. Where the monitor lost messages itself (a
// loaded machine), the records after its loss are judged as far as its trace tells, and the
// passes lacking are counted up to there.

#include "tests/support/run_traces.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fixture {

// The controller's records `rest` past the monitor's first loss, after the record matched to
// `all[from - 1]` (none when `from` is 0); `firstIndex`: the first one's place in the trace.
// Each is a message the monitor saw after the one the record before stands for, at its time, or
// lies in a gap of the monitor's own, where nothing tells which message it is. Its mark is
// judged where the monitor tells what went before it since the record before (matched).
// An empty text when all holds.
inline QString judge_past_monitor_loss(const TraceRecords& all, size_t from, const TraceRecords& rest,
                                       int64_t toleranceUs, size_t firstIndex)
{
    const auto at = [&](size_t j) { return all[j].time - all[0].time; };
    size_t next = from;
    bool toldSince = true; // no record of the controller lay in a gap since the one matched last
    for (size_t r = 0; r < rest.size(); ++r) {
        const TraceRecord& record = rest[r];
        size_t j = next;
        while (j < all.size() && at(j) <= record.time + toleranceUs &&
               !(all[j].command == record.command && qAbs(record.time - at(j)) <= toleranceUs))
            ++j;
        if (j == all.size() || at(j) > record.time + toleranceUs) {
            // Past the monitor's last record (it may have lost messages at its end too), or
            // in a gap before a record it marked.
            bool inGap = record.time + toleranceUs > at(all.size() - 1);
            size_t gap = std::max<size_t>(next, 1);
            while (!inGap && gap < all.size() && at(gap - 1) - toleranceUs < record.time) {
                inGap = all[gap].marked && record.time < at(gap) + toleranceUs;
                if (!inGap)
                    ++gap;
            }
            if (!inGap)
                return QStringLiteral("record %1 (command %2 at %3 us), past the monitor's loss, is no message it saw "
                                      "after the one before nor lies in a gap of its own")
                    .arg(firstIndex + r).arg(record.command, 4, 16, QLatin1Char('0')).arg(record.time);
            next = std::min(gap, all.size());
            toldSince = false;
            continue;
        }
        // A mark of the monitor's says messages may be missing there (it also marks where it
        // cannot tell its timer's rounds): the controller's mark is told only by messages the
        // monitor saw, or by none in between without such a mark.
        bool gapBetween = false;
        for (size_t q = std::max<size_t>(next, 1); q <= j; ++q)
            gapBetween = gapBetween || all[q].marked;
        const bool told = toldSince && (j > next || !gapBetween);
        if (told && record.marked != (j > next))
            return QStringLiteral("record %1 (at %2 us, marked %3), past the monitor's loss: its message %4, the one "
                                  "before's %5")
                .arg(firstIndex + r).arg(record.time).arg(record.marked).arg(j).arg(qint64(next) - 1);
        next = j + 1;
        toldSince = true;
    }
    return QString();
}

struct ControllerTraceVerdict {
    QString failure;            // empty when the trace and what was told are right
    uint64_t lackingPasses = 0; // passes of which the trace lacks messages the monitor saw
    QString summary;            // the figures of both traces, for the test's output
    // The monitor lost messages before the controller's trace kept enough to judge: no
    // verdict on the controller (`failure` says so).
    bool yardstickLost = false;
};

// `sent`: the monitor's records, whose first `entries` are the frame's first pass; `kept`:
// the controller's; `told`: the counts of missed passes the program printed. `toldAtMost`: the
// count told may fall short of the passes lacking (a reader that cannot tell the passes'
// interval counts the fewest), never exceed them, and is told whenever some lack; the trace
// may keep few messages (a frame of one message longer than the period, whose entry is whole
// only in the 4 us between two passes), but its last record is the last message the monitor
// saw: the controller stops before the trace's last poll, and its frame then holds that message.
inline ControllerTraceVerdict judge_controller_trace(TraceRecords sent, TraceRecords kept, int entries,
                                                     int64_t toleranceUs, int64_t periodUs, const QStringList& told,
                                                     bool toldAtMost = false)
{
    ControllerTraceVerdict verdict;
    if (kept.empty() && sent.size() > size_t(entries)) {
        verdict.failure = QStringLiteral("the controller's trace keeps nothing of the %1 messages the monitor saw")
                              .arg(sent.size());
        return verdict;
    }
    if (sent.size() <= size_t(entries)) {
        verdict.failure = QStringLiteral("%1 records of the monitor, %2 of the controller").arg(sent.size()).arg(kept.size());
        return verdict;
    }
    // The yardstick: the monitor recorded the controller's messages from the first, up to a
    // loss of its own (a machine loaded by more than the test may hold it up for longer than
    // its stack lasts at the fastest frame).
    size_t whole = 0;
    while (whole < sent.size() && !sent[whole].marked) {
        if (sent[whole].command != sent[whole % size_t(entries)].command) {
            verdict.failure = QStringLiteral("the monitor's record %1 (%2) is not the frame's message %3 (%4)")
                                  .arg(whole).arg(sent[whole].command, 4, 16).arg(whole % size_t(entries))
                                  .arg(sent[whole % size_t(entries)].command, 4, 16);
            return verdict;
        }
        ++whole;
    }
    const bool monitorWhole = whole == sent.size();
    if (whole == 0) {
        verdict.failure = QStringLiteral("the monitor's first record carries the roll-over mark: it lost the run's "
                                         "first messages, and nothing is left to judge against");
        verdict.yardstickLost = true;
        return verdict;
    }
    // Past the monitor's loss the records are judged as far as its trace tells
    // (judge_past_monitor_loss); the count of passes lacking only up to there.
    const TraceRecords all = sent;
    TraceRecords pastLoss;
    if (!monitorWhole) {
        qWarning("the monitor lost messages after %d of %d: passes lacking counted up to there", int(whole), int(sent.size()));
        sent.resize(whole);
        const int64_t end = sent.back().time - sent.front().time;
        while (!kept.empty() && kept.back().time + toleranceUs > end) {
            pastLoss.push_back(kept.back());
            kept.pop_back();
        }
        std::reverse(pastLoss.begin(), pastLoss.end());
        // A frame whose trace keeps few messages (`toldAtMost`) may keep none before the loss:
        // what it kept is judged, the messages the monitor saw before counted as lacking.
        if (kept.size() <= 2 && !toldAtMost) {
            verdict.failure = QStringLiteral("%1 records of the controller before the monitor's loss").arg(kept.size());
            verdict.yardstickLost = true;
            return verdict;
        }
    }
    const auto sentAt = [&](size_t j) { return sent[j].time - sent[0].time; };

    std::vector<uint8_t> passLacks;
    size_t next = 0; // in `sent`, the first message not yet matched
    size_t last = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        size_t j = next;
        while (j < sent.size() && !(sent[j].command == kept[i].command && qAbs(kept[i].time - sentAt(j)) <= toleranceUs))
            ++j;
        if (j == sent.size()) {
            verdict.failure = QStringLiteral("record %1 (command %2 at %3 us) was not sent after the one before "
                                             "(message %4 of the run at %5 us)")
                                  .arg(i).arg(kept[i].command, 4, 16, QLatin1Char('0')).arg(kept[i].time).arg(next)
                                  .arg(next < sent.size() ? sentAt(next) : -1);
            return verdict;
        }
        if (kept[i].marked != (j > next)) {
            verdict.failure = QStringLiteral("record %1 (at %2 us, marked %3): message %4 of the run, %5 expected")
                                  .arg(i).arg(kept[i].time).arg(kept[i].marked).arg(j).arg(next);
            return verdict;
        }
        for (size_t lost = next; lost < j; ++lost) {
            const size_t pass = lost / size_t(entries);
            if (passLacks.size() <= pass)
                passLacks.resize(pass + 1, 0);
            passLacks[pass] = 1;
        }
        last = j;
        next = j + 1;
    }
    if (!pastLoss.empty()) {
        const QString fault = judge_past_monitor_loss(all, next, pastLoss, toleranceUs, kept.size());
        if (!fault.isEmpty()) {
            verdict.failure = fault;
            return verdict;
        }
    }
    // Messages the monitor saw after the last record: the controller stops before the trace's
    // last poll, so they were on the adapter then, and are lost to the trace as the others.
    if (toldAtMost || monitorWhole)
        for (size_t lost = next; lost < sent.size(); ++lost) {
            const size_t pass = lost / size_t(entries);
            if (passLacks.size() <= pass)
                passLacks.resize(pass + 1, 0);
            passLacks[pass] = 1;
        }
    verdict.lackingPasses = uint64_t(std::count(passLacks.begin(), passLacks.end(), uint8_t(1)));
    int64_t largest = 0;
    size_t marks = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        marks += kept[i].marked;
        if (i == 0)
            continue;
        largest = qMax(largest, kept[i].time - kept[i - 1].time);
    }
    const double keptSpan = kept.empty() ? 0.0 : double(kept.back().time - kept.front().time) / 1e6;
    verdict.summary = QStringLiteral("controller %1 messages, %2 marked gaps (%3 passes lacking, told: %4), largest "
                                     "interval %5 us, span %6 s; monitor %7 messages, span %8 s")
                          .arg(kept.size()).arg(marks).arg(verdict.lackingPasses)
                          .arg(told.isEmpty() ? QStringLiteral("none") : told.join(QLatin1Char(',')))
                          .arg(largest).arg(keptSpan, 0, 'f', 3)
                          .arg(sent.size()).arg(double(sentAt(sent.size() - 1)) / 1e6, 0, 'f', 3);

    // The trace ends with the run: the last poll comes just after the controller's reset
    // (which may wait for a busy processor), whose frame then holds its last message whole.
    if (toldAtMost && monitorWhole && last != sent.size() - 1) {
        verdict.failure = QStringLiteral("the trace ends at %1 us with message %2 of the run; the monitor's at %3 us "
                                         "with message %4, the last sent")
                              .arg(kept.back().time).arg(last).arg(sentAt(sent.size() - 1)).arg(sent.size() - 1);
        return verdict;
    }
    if (!toldAtMost && monitorWhole &&
        sentAt(sent.size() - 1) - kept.back().time >= std::max<int64_t>(1000000, periodUs)) {
        verdict.failure = QStringLiteral("the trace ends at %1 us with message %2 of the run; the monitor's at %3 us "
                                         "with message %4")
                              .arg(kept.back().time).arg(last).arg(sentAt(sent.size() - 1)).arg(sent.size() - 1);
        return verdict;
    }
    // The loss is told, once, as it is; beyond the monitor's own loss, at least as it is.
    const QStringList lacking = verdict.lackingPasses > 0 ? QStringList{QString::number(verdict.lackingPasses)} : QStringList();
    const uint64_t toldCount = told.isEmpty() ? 0 : told.front().toULongLong();
    // Where the monitor lost messages, the passes after its loss are not judged: a count that
    // may fall short of the passes lacking then has no bound left to judge against.
    const bool toldRight = toldAtMost    ? told.size() == lacking.size() && (!monitorWhole || toldCount <= verdict.lackingPasses)
                           : monitorWhole ? told == lacking
                                          : told.size() <= 1 && toldCount >= verdict.lackingPasses;
    if (!toldRight)
        verdict.failure = QStringLiteral("told %1 missed passes, the trace lacks messages of %2")
                              .arg(told.isEmpty() ? QStringLiteral("no") : told.join(QLatin1Char(',')))
                              .arg(verdict.lackingPasses);
    return verdict;
}

} // namespace fixture

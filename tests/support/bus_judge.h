#pragma once
// A terminal's or a monitor's trace held against the bus's own record of what it carried, from
// the run's start: the one judge of the traces read in the test's process and of the trace
// files a program run left.

#include "tests/support/trace_records.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fixture {

// One message the bus carried: its command word and when it began on the bus's clock; where read
// with them, every word it carried in the bus's order, the command word first.
struct BusMessage {
    uint16_t command;
    int64_t startUs;
    std::vector<uint16_t> words = {};
};
using BusMessages = std::vector<BusMessage>;

// The messages of `sent` a terminal of `address` sees: those to it and those to all.
inline BusMessages seen_by_terminal(const BusMessages& sent, int address)
{
    BusMessages seen;
    for (const BusMessage& m : sent)
        if (m.command >> 11 == address || m.command >> 11 == 31)
            seen.push_back(m);
    return seen;
}

// What a trace lacks of the bus, as judgeFromTheRunsStart() finds it.
struct Lacking {
    int messages = 0; // the bus carried them, the trace lacks them
    int places = 0;   // records before which some lack (each marked)
    int marksWithNothingLacking = 0;
};

// How judgeNewestRecords() places a trace against the bus's record.
struct NewestRecords {
    // The trace's last record stands for the bus's last message (the run has stopped and the
    // watcher read what came since); otherwise for any message of the bus, the latest that fits.
    bool lastIsTheBussLast = true;
    // The trace holds every record the watcher kept since the bus began (a trace file, a ring not
    // yet full): its first record is marked when the bus carried messages before it.
    bool fromTheRunsStart = true;
    // The records show the roll-over mark (a trace's text does not: nothing is judged of it then).
    bool marksShown = true;
    // The records' time tags are judged too, where not 0: each tag, the adapter's timer as the
    // record's message began (`tagUnitUs` a tick, 65536 ticks a round), stands where the bus
    // carried that message within a tick, on one timer for the whole trace. A frame repeats its
    // words, and a trace read from its end pairs each record with whatever message of the bus
    // stands as far from the last: a record of a pass the bus never carried would pass for the
    // bus's last pass, and every record before it for the message a pass later. Only the tags
    // tell them apart. `tagZeroUs`: where on the bus's clock the timer read 0 (a controller's,
    // which starts its timer with its first message); -1 where not known (a terminal's or a
    // monitor's): where the first record's message puts it.
    int64_t tagUnitUs = 0;
    int64_t tagZeroUs = -1;
};

// Whether `tag`, read on a timer that read 0 at `zeroUs` (ticks of `unitUs`, 65536 a round),
// is the timer at `startUs`, within a tick.
inline bool tag_reads(uint16_t tag, int64_t startUs, int64_t zeroUs, int64_t unitUs)
{
    const int64_t roundUs = unitUs * 65536;
    int64_t away = (startUs - zeroUs - int64_t(tag) * unitUs) % roundUs;
    if (away < 0)
        away += roundUs;
    return std::min(away, roundUs - away) <= unitUs;
}

// Matches every record of a terminal's, a monitor's or a controller's trace against the bus's own
// record of the messages it saw, from the last record back: each one is a message the bus carried
// before the one after it, at its time from the last within a tick (`unitUs`), and every record
// before which the bus carried messages the trace lacks carries the roll-over mark (the first record
// too, where `how.fromTheRunsStart` and the bus carried messages before it), and, where
// `how.tagUnitUs` asks for it, each record's time tag reads its message's start. False with
// `failure` where a record breaks that. `carriedBy`, when given, gets for each record the index in
// `sent` of the message it stands for.
inline bool judgeNewestRecords(const TraceRecords& kept, const BusMessages& sent, uint64_t unitUs, NewestRecords how,
                               Lacking& lacking, QString& failure, std::vector<size_t>* carriedBy = nullptr)
{
    if (how.tagUnitUs > 0 && how.tagZeroUs < 0 && !kept.empty() && !sent.empty()) {
        // The timer's zero where the first record's message, as the records' times pair it,
        // puts it; every record's tag is then judged on it.
        std::vector<size_t> paired;
        NewestRecords byTimes = how;
        byTimes.tagUnitUs = 0;
        if (!judgeNewestRecords(kept, sent, unitUs, byTimes, lacking, failure, &paired))
            return false;
        how.tagZeroUs = sent[paired.front()].startUs - int64_t(kept.front().tag) * how.tagUnitUs;
    }
    lacking = Lacking();
    if (carriedBy != nullptr)
        carriedBy->assign(kept.size(), 0);
    if (kept.empty() || sent.empty()) {
        failure = QStringLiteral("nothing recorded");
        return false;
    }
    // Where the last record is not the bus's last message: each message of its command word in
    // turn, the latest first (on a bus that repeats a frame, several may fit as well).
    size_t last = sent.size() - 1;
    QString firstFailure;
    for (;;) {
        while (!how.lastIsTheBussLast && last > 0 && sent[last].command != kept.back().command)
            --last;
        const int64_t lastBus = sent[last].startUs;
        const int64_t lastKept = kept.back().time;
        size_t after = last + 1; // the bus's message of the record after
        bool fits = true;
        lacking = Lacking();
        for (size_t i = kept.size(); fits && i-- > 0;) {
            const TraceRecord& m = kept[i];
            const int64_t before = m.time - lastKept;
            size_t j = after;
            while (j-- > 0)
                if (sent[j].command == m.command && qAbs(sent[j].startUs - lastBus - before) <= int64_t(unitUs) &&
                    (how.tagUnitUs == 0 || tag_reads(m.tag, sent[j].startUs, how.tagZeroUs, how.tagUnitUs)))
                    break;
            if (j == size_t(-1) || (i + 1 == kept.size() && j != last)) {
                failure = QStringLiteral("record %1 of %2 (%3 at %4 us from the last%6) is no message the bus carried "
                                         "before the bus's message %5")
                              .arg(i).arg(kept.size()).arg(m.command, 4, 16, QLatin1Char('0')).arg(before).arg(after)
                              .arg(how.tagUnitUs == 0 ? QString()
                                                      : QStringLiteral(", its tag at %1 us on the bus's clock")
                                                            .arg(how.tagZeroUs + int64_t(m.tag) * how.tagUnitUs));
                fits = false;
                break;
            }
            if (i + 1 < kept.size()) {
                const size_t lost = after - j - 1;
                const TraceRecord& next = kept[i + 1];
                if (lost > 0 && how.marksShown && !next.marked) {
                    failure = QStringLiteral("record %1 (the bus's message %2) lacks the mark: %3 messages lie before "
                                             "it since the record before")
                                  .arg(i + 1).arg(after).arg(lost);
                    fits = false;
                    break;
                }
                lacking.messages += int(lost);
                lacking.places += lost > 0 ? 1 : 0;
                lacking.marksWithNothingLacking += lost == 0 && next.marked ? 1 : 0;
            }
            if (carriedBy != nullptr)
                (*carriedBy)[i] = j;
            after = j;
        }
        if (fits && how.fromTheRunsStart) {
            if (after > 0 && how.marksShown && !kept.front().marked) {
                failure = QStringLiteral("record 0 (the bus's message %1) lacks the mark: the bus carried %1 messages "
                                         "before it")
                              .arg(after);
                fits = false;
            } else {
                lacking.messages += int(after);
                lacking.places += after > 0 ? 1 : 0;
                lacking.marksWithNothingLacking += after == 0 && kept.front().marked ? 1 : 0;
            }
        }
        if (fits) {
            failure.clear(); // of a message of the bus tried before
            return true;
        }
        if (firstFailure.isEmpty())
            firstFailure = failure;

        if (how.lastIsTheBussLast || last == 0) {
            failure = firstFailure;
            return false;
        }
        --last;
    }
}

// The same for a terminal's or a monitor's trace, started before the bus carried anything, that
// the run's end has read to the bus's last message.
inline bool judgeFromTheRunsStart(const TraceRecords& kept, const BusMessages& sent, uint64_t unitUs,
                                  Lacking& lacking, QString& failure, std::vector<size_t>* carriedBy = nullptr)
{
    return judgeNewestRecords(kept, sent, unitUs, NewestRecords(), lacking, failure, carriedBy);
}

} // namespace fixture

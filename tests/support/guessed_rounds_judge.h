#pragma once
// A terminal's or a monitor's trace of a run that lost nothing, held against the bus's own record
// record by record: record i is the bus's message i. Every interval the trace shows (record i's time
// less record i - 1's, what its text prints as ИНТЕРВАЛ) is the bus's within a tick, or record i
// carries the mark. Only a batch whose rounds of the timer no reading could tell (its watcher held
// longer than a round) may stand whole rounds off the bus's time since message 0, behind a mark;
// the records after that batch stand at their bus time again, a guess never carries over.

#include "tests/support/bus_judge.h"
#include "tests/support/trace_records.h"

#include <QString>

#include <cstdint>

namespace fixture {

struct GuessedRounds {
    int64_t unitUs = 0;
    // The longest a guessed batch may span on the bus: how long the watcher could be held before
    // it read the batch, and a little more.
    int64_t longestGuessUs = 0;
    // How many records may be marked with nothing lost (those of each guessed batch, and the one
    // after it).
    int mostGuesses = 0;
};

// Empty when `kept` holds every message of `seen` in order, at the bus's times as above; else
// what is wrong, first found first.
inline QString judge_guessed_rounds(const TraceRecords& kept, const BusMessages& seen, const GuessedRounds& how)
{
    if (kept.size() != seen.size())
        return QStringLiteral("%1 records of %2 bus messages").arg(kept.size()).arg(seen.size());
    if (kept.empty())
        return QStringLiteral("nothing recorded");
    const int64_t roundUs = how.unitUs * 65536;
    const int64_t tagZeroUs = seen.front().startUs - int64_t(kept.front().tag) * how.unitUs;
    // The last marked record: from it on, for as long as a guessed batch may span, records may stand
    // whole rounds off.
    bool marked = false;
    size_t guessFrom = 0;
    int marks = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const TraceRecord& r = kept[i];
        if (r.command != seen[i].command)
            return QStringLiteral("record %1 is %2, the bus's message %1 is %3")
                .arg(i).arg(r.command, 4, 16, QLatin1Char('0')).arg(seen[i].command, 4, 16, QLatin1Char('0'));
        if (!tag_reads(r.tag, seen[i].startUs, tagZeroUs, how.unitUs))
            return QStringLiteral("record %1: its tag %2 is not its message's time on the adapter's timer").arg(i).arg(r.tag);
        if (r.marked) {
            ++marks;
            marked = true;
            guessFrom = i;
        }
        if (i > 0 && !r.marked) {
            const int64_t shownUs = r.time - kept[i - 1].time;
            const int64_t busUs = seen[i].startUs - seen[i - 1].startUs;
            if (qAbs(shownUs - busUs) > how.unitUs)
                return QStringLiteral("record %1 shows ИНТЕРВАЛ %2 МКС, the bus had %3 us, and it carries no mark")
                    .arg(i).arg(shownUs).arg(busUs);
        }
        const int64_t offUs = (r.time - kept.front().time) - (seen[i].startUs - seen.front().startUs);
        const int64_t rounds = (offUs + (offUs >= 0 ? roundUs / 2 : -roundUs / 2)) / roundUs;
        if (qAbs(offUs - rounds * roundUs) > how.unitUs)
            return QStringLiteral("record %1 stands %2 us from its bus time").arg(i).arg(offUs);
        if (rounds == 0)
            continue;
        if (!marked)
            return QStringLiteral("record %1 stands %2 us (%3 rounds) from its bus time, after no mark")
                .arg(i).arg(offUs).arg(rounds);
        if (seen[i].startUs - seen[guessFrom].startUs > how.longestGuessUs)
            return QStringLiteral("record %1 stands %2 rounds off its bus time: the round guessed at record %3 "
                                  "carried over")
                .arg(i).arg(rounds).arg(guessFrom);
    }
    if (kept.front().marked)
        return QStringLiteral("record 0 is marked though the bus carried nothing before it");
    if (marks > how.mostGuesses)
        return QStringLiteral("%1 records marked, at most %2 rounds could be guessed").arg(marks).arg(how.mostGuesses);
    return QString();
}

} // namespace fixture

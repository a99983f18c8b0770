#pragma once
// A terminal's or a monitor's whole trace from a script run of tavrin_bus_recorded judged
// against the bus's own record of the run (fixture::judgeFromTheRunsStart): every record a
// message the bus carried, in order, at its time and at its time tag; every place lacking
// messages marked, the first record's too, and no other; and the stack run-overs the program
// told for the device at the stop as many as the marks.

#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/support/bus_judge.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>

namespace fixture {

struct BusVerdict {
    QString failure; // empty when the trace and the count told are right
    Lacking lacking;
    QString summary; // the figures, for the test's output
};

// `who` names the trace in the texts; `seen`: the bus's messages the device sees; `told`: the
// run-overs the program told for it (told_overflows).
inline BusVerdict judge_on_the_bus(const QString& who, const TraceRecords& kept, const BusMessages& seen,
                                   uint64_t unitUs, int told)
{
    BusVerdict verdict;
    QString failure;
    NewestRecords how;
    how.tagUnitUs = int64_t(unitUs);
    if (!judgeNewestRecords(kept, seen, unitUs, how, verdict.lacking, failure))
        verdict.failure = who + QStringLiteral(": ") + failure;
    else if (verdict.lacking.marksWithNothingLacking > 0)
        verdict.failure = QStringLiteral("%1: %2 records marked though the bus carried nothing between the record "
                                         "before and each")
                              .arg(who).arg(verdict.lacking.marksWithNothingLacking);
    else if (told != verdict.lacking.places)
        verdict.failure = QStringLiteral("%1: told %2 stack run-overs, its trace has %3 marked places lacking %4 bus "
                                         "messages")
                              .arg(who).arg(told).arg(verdict.lacking.places).arg(verdict.lacking.messages);
    verdict.summary = QStringLiteral("%1: %2 records of %3 bus messages, %4 places lacking %5 (told %6), %7 marks "
                                     "with nothing lacking%8")
                          .arg(who).arg(kept.size()).arg(seen.size()).arg(verdict.lacking.places)
                          .arg(verdict.lacking.messages).arg(told).arg(verdict.lacking.marksWithNothingLacking)
                          .arg(verdict.failure.isEmpty() ? QString() : QStringLiteral(", judged from the end up to the fault"));
    return verdict;
}

// Prints the figures of each of `verdicts`; returns the first failure, empty when none. The
// folder `dir` of a run that failed (the traces, the bus's record, the log, and what the program
// printed) is copied into the folder TAVRIN_FAILED_RUNS names, when it is set: the test's own
// temporary folders go at its end.
inline QString first_failure(const QTemporaryDir& dir, const TraceScriptRun& run,
                             std::initializer_list<BusVerdict> verdicts)
{
    QString failure;
    for (const BusVerdict& verdict : verdicts) {
        qInfo("%s", qPrintable(verdict.summary));
        if (failure.isEmpty())
            failure = verdict.failure;
    }
    const QString kept = qEnvironmentVariable("TAVRIN_FAILED_RUNS");
    if (!failure.isEmpty() && !kept.isEmpty()) {
        write_file(QDir(dir.path()).filePath(QStringLiteral("printed.txt")),
                   run.printed.join(QLatin1Char('\n')).toUtf8());
        const QString copy = QDir(kept).filePath(QStringLiteral("%1 %2 %3")
                                                     .arg(QLatin1String(QTest::currentTestFunction()),
                                                          QLatin1String(QTest::currentDataTag()),
                                                          QFileInfo(dir.path()).fileName()));
        if (QDir().mkpath(kept) && QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), dir.path(), copy}) == 0)
            qWarning("the run is kept in %s", qPrintable(copy));
    }
    return failure;
}

} // namespace fixture

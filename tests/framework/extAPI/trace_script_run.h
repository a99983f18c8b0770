#pragma once
// A script run of the real program (TAVRIN_BINARY) on simulated adapters that records whole
// traces: the script gets its arguments (configuration files, the run's length), names the
// adapter of each of its devices, prints "running" once its devices run and "stopping" when it
// stops them. A program that keeps the bus's own record (tavrin_bus_recorded) writes it into
// the run's folder. Meanwhile busy loops may load every core, and the program may be held
// still after each second (or each stretch of the run's own length), as a loaded machine or a
// debugger holds it. Windowless devices keep
// their traces in `traces`. A controller whose run ends tells the passes its trace lacks, at
// whatever moment that is, and a counted run whose stop came late the passes that ran: the test
// judges those reports against the traces, the fixture only keeps them.

#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/busy_loops.h"
#include "tests/support/files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace fixture {

// The script of such a run: opens a device for each of `roles` (a script array of [mode flag,
// device name, index of its configuration file among the arguments, and 'last' for the last
// adapter able to, or the number of the adapter, instead of the first free one]), loads its
// configuration and starts it, in that order, printing "device I: NAME" with the role's index
// and its adapter's name; lets them run for the last argument's milliseconds, then stops them
// the other way round. `whileRunning` and `afterStop`, script lines, run once all devices run
// and once all stopped, with `devices` the devices in the other order than `roles`.
inline QByteArray devices_script(const char* roles, const char* whileRunning = "", const char* afterStop = "")
{
    return QByteArray("function ScriptMain(args) {\n"
                      "  var roles = ") +
           roles +
           ";\n"
           "  var devices = [];\n"
           "  for (var i = 0; i < roles.length; ++i) {\n"
           "    var number = Devices.find_device_which_support_such_mode(roles[i][0]);\n"
           "    if (roles[i][3] == 'last')\n"
           "      for (number = Devices.ndevices() - 1; (Devices.get_info(number).modes & roles[i][0]) == 0; --number) {}\n"
           "    else if (typeof roles[i][3] == 'number')\n"
           "      number = roles[i][3];\n"
           "    Runtime.log('device ' + i + ': ' + Devices.get_info(number).name);\n"
           "    var device = Devices.open(number, roles[i][1]);\n"
           "    device.load_config_from_file(args[roles[i][2]]);\n"
           "    device.run();\n"
           "    devices.unshift(device);\n"
           "  }\n"
           "  Runtime.log('running');\n" +
           whileRunning +
           "  Runtime.wait(Number(args[args.length - 1]));\n"
           "  Runtime.log('stopping');\n"
           "  for (var k = 0; k < devices.length; ++k)\n"
           "    devices[k].stop();\n" +
           afterStop +
           "  return ScriptReturnValue.ExitSuccess;\n"
           "}\n";
}

struct TraceScriptRun {
    QString failure; // empty when the program ran its script to the end with status 0
    ProgramResult result;
    qint64 wallMs = 0; // from "running" to "stopping"
    QStringList printed; // the lines after "running", "stopping" left out
    QStringList adapters; // of the script's roles, by index
    QString busRecord;    // the file of the bus's own record, when the program keeps one
};

// What a controller tells once its run stops, when its trace missed passes; the count is the
// first capture (after "не менее" where the reads could not tell them all).
inline const QRegularExpression& missed_passes_report()
{
    static const QRegularExpression report(QStringLiteral(
        "^Число проходов кадра, пропущенных за время записи трассы(?: устройства .+?)?: (?:не менее )?([1-9][0-9]*)\\. "
        "Не прочитанные сообщения этих проходов потеряны; в трассе место каждой потери видно только по "
        "увеличенному значению ИНТЕРВАЛ следующего сообщения\\.$"));
    return report;
}

// What a counted controller run tells when its stop came after more passes than were asked
// (the polling thread was late); the passes that ran are the first capture.
inline const QRegularExpression& passes_beyond_the_limit_report()
{
    static const QRegularExpression report(QStringLiteral(
        "^Выполнено циклов кадра: (?:не менее )?([0-9]+) при заданном числе циклов [0-9]+\\. Опрос адаптера "
        "запоздал, и остановка (?:могла быть )?записана уже после лишних циклов: команды кадра в них (?:могли быть )?"
        "посланы на шину ещё раз\\.$"));
    return report;
}

// The counts that the lines of `report` among `printed` tell (its first capture), in the order told.
inline QStringList told_counts(const QStringList& printed, const QRegularExpression& report)
{
    QStringList told;
    for (const QString& line : printed) {
        const QRegularExpressionMatch match = report.match(line);
        if (match.hasMatch())
            told << match.captured(1);
    }
    return told;
}

inline QStringList told_passes_beyond_the_limit(const QStringList& printed)
{
    return told_counts(printed, passes_beyond_the_limit_report());
}

inline QStringList told_missed_passes(const QStringList& printed)
{
    return told_counts(printed, missed_passes_report());
}

// The count of stack run-overs told among `printed` for the trace of `adapter`'s device;
// 0 when none is told, -1 when it is told more than once.
inline int told_overflows(const QStringList& printed, const QString& adapter)
{
    static const QRegularExpression report(QStringLiteral(
        "^Число переполнений стека адаптера за время записи трассы устройства (.+?): ([1-9][0-9]*)\\. "));
    int told = 0;
    for (const QString& line : printed) {
        const QRegularExpressionMatch match = report.match(line);
        if (match.hasMatch() && match.captured(1) == adapter)
            told = told == 0 ? match.captured(2).toInt() : -1;
    }
    return told;
}

// The rows of a frame run for the whole trace, as a loaded machine meets it: every 1 ms and
// back to back (`backToBack` names that frame), each alone, beside busy loops on every core, and
// held still now and then (columns "period100us", "loaded", "held").
inline void add_frame_load_rows(const char* backToBack)
{
    QTest::addColumn<int>("period100us");
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<bool>("held");   // 50 to 150 ms once a second
    for (const int period : {10, 1}) {
        const char* frame = period == 10 ? "every 1 ms" : backToBack;
        QTest::addRow("%s", frame) << period << false << false;
        QTest::addRow("%s, beside busy loops", frame) << period << true << false;
        QTest::addRow("%s, held still", frame) << period << false << true;
    }
}

// The holds of a row that is "held": 50 to 150 ms after each second, at random.
inline std::function<int(int)> held_now_and_then(bool held)
{
    return [held](int) { return held ? 50 + int(QRandomGenerator::global()->bounded(101)) : 0; };
}

// `holdMs(k)`: how long the program is held still once the k-th stretch of `holdEveryMs` of the
// run (a second unless told) has passed without its printing anything (0: not held).
// `extra`: variables added to the program's environment.
inline TraceScriptRun run_trace_script(const QString& folder, const QString& traces, const QByteArray& script,
                                       const QStringList& arguments, int runMs, bool loaded,
                                       const std::function<int(int)>& holdMs,
                                       const QProcessEnvironment& extra = QProcessEnvironment(),
                                       int holdEveryMs = 1000)
{
    TraceScriptRun run;
    const QString file = QDir(folder).filePath(QStringLiteral("run.js"));
    if (!QDir().mkpath(traces) || !write_file(file, script)) {
        run.failure = QStringLiteral("cannot write the script");
        return run;
    }
    // A project kept on disk: a temporary one would take the devices' trace files along at
    // the end, before the test reads them.
    QStringList options{QStringLiteral("--sim=on"), QStringLiteral("-c"), QDir(folder).filePath(QStringLiteral("run.mkows")),
                        QStringLiteral("--tempdir=") + traces, QStringLiteral("--run-script=") + file};
    for (const QString& arg : arguments + QStringList{QString::number(runMs)})
        options << QStringLiteral("--script-arg=") + arg;
    QProcessEnvironment environment = extra;
    environment.insert(QStringLiteral("TMPDIR"), traces); // where windowless devices keep theirs
    run.busRecord = QDir(folder).filePath(QStringLiteral("bus.record"));
    environment.insert(QString::fromLatin1(kBusRecordVariable), run.busRecord);
    // Set, the run's folder keeps the adapter library's call log too (calls.log): with
    // TAVRIN_FAILED_RUNS, a failed run can be read call by call.
    if (qEnvironmentVariableIsSet("TAVRIN_CALL_LOG_IN_RUN"))
        environment.insert(QStringLiteral("TAVRIN_CALL_LOG"), QDir(folder).filePath(QStringLiteral("calls.log")));
    ProgramProcess program(options, QDir(folder).filePath(QStringLiteral("log.txt")), folder, environment);
    // A start-up on a loaded machine may be slow.
    static const QRegularExpression adapterNamed(QStringLiteral("^device ([0-9]+): (.*)$"));
    for (QByteArray line = program.next_line(120000); line != "running\n"; line = program.next_line(120000)) {
        const QRegularExpressionMatch named = adapterNamed.match(QString::fromLocal8Bit(line).trimmed());
        if (!named.hasMatch() || named.captured(1).toInt() != run.adapters.size()) {
            run.failure = QStringLiteral("the script did not say it runs: %1").arg(QString::fromLocal8Bit(line));
            return run;
        }
        run.adapters << named.captured(2);
    }
    QElapsedTimer wall;
    wall.start();
    std::unique_ptr<BusyLoops> busy;
    if (loaded)
        busy = std::make_unique<BusyLoops>(QThread::idealThreadCount());
    QByteArray line;
    int stretch = 0;
    while ((line = program.next_line(holdEveryMs)) != "stopping\n") {
        if (!line.isEmpty()) {
            const QString text = QString::fromLocal8Bit(line).trimmed();
            if (!missed_passes_report().match(text).hasMatch() && !passes_beyond_the_limit_report().match(text).hasMatch()) {
                run.failure = text;
                return run;
            }
            run.printed << text;
            continue;
        }
        if (int64_t(stretch) * holdEveryMs >= int64_t(runMs) + 60000) {
            run.failure = QStringLiteral("the script did not come to its end");
            return run;
        }
        if (const int ms = holdMs(stretch))
            program.hold_still(ms);
        ++stretch;
    }
    run.wallMs = wall.elapsed();
    run.result = program.wait_for_end(120000);
    run.printed += QString::fromLocal8Bit(run.result.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!run.result.finished || run.result.status != 0)
        run.failure = QStringLiteral("the program ended with status %1: %2")
                          .arg(run.result.status)
                          .arg(QString::fromLocal8Bit(run.result.standard_output));
    return run;
}

} // namespace fixture

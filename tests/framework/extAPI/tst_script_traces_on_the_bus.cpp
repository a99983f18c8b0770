// Terminal 5 and a monitor recording their whole traces, both started before a controller that
// sends four receives to terminal 5 every millisecond or every 0.1 ms (passes back to back),
// from a script run of the program with the bus's own record: alone, beside busy loops on every
// core, and held still 50 to 150 ms once a second; and, on the finer time tags, held still once
// for longer than the timer's round (the stacks run over meanwhile). Judged against the bus's
// record of the run, each record by its time tag: each trace holds every message from the first
// the bus carried, or marks each place that lacks some, the first record's too, and no other
// place; the run-overs told at the stop are those places.

#include "tests/framework/extAPI/terminal_and_monitor_traces.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/framework/extAPI/traces_on_the_bus.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

namespace {

constexpr uint64_t kTickUs = 64; // the default time tag
constexpr int kRunMs = 2500;

// The whole traces of terminal 5 and the monitor of `run`, each judged on the bus's record; where
// `runOver`, each one lacks messages (its stack ran over).
QString judged_on_the_bus(const QTemporaryDir& dir, const fixture::TraceScriptRun& run, const QString& traces,
                          uint64_t tickUs, bool runOver = false)
{
    if (run.adapters.size() != 3)
        return QStringLiteral("%1 devices named").arg(run.adapters.size());
    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(run.busRecord, failure);
    if (!failure.isEmpty())
        return failure;
    const std::vector<fixture::TraceRecords> terminals = fixture::whole_traces_in(traces, 2);
    const std::vector<fixture::TraceRecords> monitors = fixture::whole_traces_in(traces, 4);
    if (terminals.size() != 1 || monitors.size() != 1)
        return QStringLiteral("%1 terminal traces and %2 monitor traces").arg(terminals.size()).arg(monitors.size());
    fixture::BusVerdict terminal =
        fixture::judge_on_the_bus(QStringLiteral("terminal"), terminals[0], fixture::seen_by_terminal(sent, fixture::kWatchedTerminal),
                                  tickUs, fixture::told_overflows(run.printed, run.adapters[0]));
    fixture::BusVerdict monitor = fixture::judge_on_the_bus(QStringLiteral("monitor"), monitors[0], sent, tickUs,
                                                            fixture::told_overflows(run.printed, run.adapters[1]));
    for (fixture::BusVerdict* verdict : {&terminal, &monitor})
        if (runOver && verdict->failure.isEmpty() && verdict->lacking.places == 0)
            verdict->failure = verdict->summary + QStringLiteral(": its stack never ran over");
    return fixture::first_failure(dir, run, {terminal, monitor});
}

} // namespace

class ScriptTracesOnTheBusTest : public QObject {
    Q_OBJECT
private slots:
    void whole_traces_hold_the_bus_or_mark_it_data();
    void whole_traces_hold_the_bus_or_mark_it();
    void traces_held_past_a_round_mark_only_the_loss_data();
    void traces_held_past_a_round_mark_only_the_loss();
};

void ScriptTracesOnTheBusTest::whole_traces_hold_the_bus_or_mark_it_data()
{
    fixture::add_frame_load_rows("every 0.1 ms");
}

void ScriptTracesOnTheBusTest::whole_traces_hold_the_bus_or_mark_it()
{
    QFETCH(int, period100us);
    QFETCH(bool, loaded);
    QFETCH(bool, held);
    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    const fixture::TraceScriptRun run = fixture::run_trace_script(
        dir.path(), traces, fixture::devices_script(fixture::kTerminalMonitorControllerRoles), fixture::write_terminal_monitor_controller_configs(dir.path(), quint32(period100us)), kRunMs,
        loaded, fixture::held_now_and_then(held));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const QString fault = judged_on_the_bus(dir, run, traces, kTickUs);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void ScriptTracesOnTheBusTest::traces_held_past_a_round_mark_only_the_loss_data()
{
    QTest::addColumn<int>("tickUs");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    // A round of the timer lasts 131 ms on the 2 us tag, 1.05 s on the 16 us one; the stacks of
    // 256 entries fill in 64 ms.
    for (const int tick : {2, 16})
        for (const int hold : {300, 1500})
            for (const bool loaded : {false, true})
                QTest::addRow("%d us tag, held %d ms%s", tick, hold, loaded ? ", beside busy loops" : "")
                    << tick << hold << loaded;
}

// The program is held still once (SIGSTOP, SIGCONT), 300 ms after the controller's start, for longer
// than the terminal's and the monitor's timer takes to go round: their stacks run over meanwhile,
// and the polls after the hold read on. Each trace marks the place where the hold lost messages,
// and no later one where the bus carried every message since the record before; the run-overs
// told at the stop are as many as the marks.
void ScriptTracesOnTheBusTest::traces_held_past_a_round_mark_only_the_loss()
{
    QFETCH(int, tickUs);
    QFETCH(int, holdMs);
    QFETCH(bool, loaded);
    constexpr int kHoldAfterMs = 300;
    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    const fixture::TraceScriptRun run = fixture::run_trace_script(
        dir.path(), traces, fixture::devices_script(fixture::kTerminalMonitorControllerRoles),
        fixture::write_terminal_monitor_controller_configs(dir.path(), 10, tickUs == 2 ? Conf::TimeQuant_2usec : Conf::TimeQuant_16usec), holdMs + 1200,
        loaded, [holdMs](int stretch) { return stretch == 0 ? holdMs : 0; }, QProcessEnvironment(), kHoldAfterMs);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const QString fault = judged_on_the_bus(dir, run, traces, uint64_t(tickUs), true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

TAVRIN_TEST_MAIN(ScriptTracesOnTheBusTest)
#include "tst_script_traces_on_the_bus.moc"

// Terminal 5 and a monitor recording their whole traces on the 2 or 4 us time tag beside a
// controller that sends four receives to terminal 5 every 250 or 500 ms (more than the timer's
// round), from a script run of the program with the bus's own record; meanwhile each library call their watchers make (the timer and the
// stack's position, the stack's status, an entry's status, the message reads) is held once or
// several times for longer than the timer takes to go round, or the whole program is held still as
// long, alone and beside busy loops. Nothing is lost: judged against the bus's record, record i is
// the bus's message i at the bus's time since message 0; only a batch whose round no reading could
// tell may stand whole rounds off, marked, and the records after it stand at their bus time again.

#include "tests/framework/extAPI/terminal_and_monitor_traces.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/framework/extAPI/traces_on_the_bus.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/guessed_rounds_judge.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

namespace {

constexpr int kRunMs = 3000;
// The program held still this often, the first time this long after the controller's start.
constexpr int kStopEveryMs = 700;
constexpr int kStops = 3;
// Beyond the holds, how much longer a batch read after them may span on the bus.
constexpr int64_t kPollSlackUs = 50000;

} // namespace

class ScriptTracesHeldPastARoundTest : public QObject {
    Q_OBJECT
private slots:
    void records_stand_at_the_buss_time_data();
    void records_stand_at_the_buss_time();
};

void ScriptTracesHeldPastARoundTest::records_stand_at_the_buss_time_data()
{
    QTest::addColumn<int>("tickUs");
    QTest::addColumn<QString>("call"); // the library function held; empty: the program held still
    QTest::addColumn<int>("holds");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    // A round lasts 131 ms on the 2 us tag, 262 ms on the 4 us one; a pass every 250 or 500 ms
    // comes a round and more after the one before.
    for (const bool loaded : {false, true})
        for (const int tick : {2, 4}) {
            const int holdMs = tick == 2 ? 300 : 600;
            const char* beside = loaded ? ", beside busy loops" : "";
            for (const char* call : {"msp_ReadReg", "msp_GetVReg", "msp_GetMessageStatus", "msp_RetrieveMessage"})
                for (const int holds : {1, 6})
                    QTest::addRow("%d us tag, %s held %d ms %dx%s", tick, call, holdMs, holds, beside)
                        << tick << QString::fromLatin1(call) << holds << holdMs << loaded;
            QTest::addRow("%d us tag, the program held still %d ms %dx%s", tick, holdMs, kStops, beside)
                << tick << QString() << kStops << holdMs << loaded;
        }
}

void ScriptTracesHeldPastARoundTest::records_stand_at_the_buss_time()
{
    QFETCH(int, tickUs);
    QFETCH(QString, call);
    QFETCH(int, holds);
    QFETCH(int, holdMs);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    QProcessEnvironment held;
    if (!call.isEmpty())
        held.insert(QStringLiteral("TAVRIN_HOLD_AFTER_FIRST_MESSAGE"),
                    QStringLiteral("%1:%2:%3").arg(call).arg(holdMs * 1000).arg(holds));
    const auto stillFor = [&call, holds, holdMs](int stretch) {
        return call.isEmpty() && stretch < holds ? holdMs : 0;
    };
    const fixture::TraceScriptRun run = fixture::run_trace_script(
        dir.path(), traces, fixture::devices_script(fixture::kTerminalMonitorControllerRoles),
        fixture::write_terminal_monitor_controller_configs(dir.path(), quint32(tickUs) * 1250, tickUs == 2 ? Conf::TimeQuant_2usec : Conf::TimeQuant_4usec),
        kRunMs, loaded,
        stillFor, held, kStopEveryMs);
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QVERIFY2(run.adapters.size() == 3, qPrintable(QStringLiteral("%1 devices named").arg(run.adapters.size())));
    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(run.busRecord, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const std::vector<fixture::TraceRecords> terminals = fixture::whole_traces_in(traces, 2);
    const std::vector<fixture::TraceRecords> monitors = fixture::whole_traces_in(traces, 4);
    QCOMPARE(terminals.size(), size_t(1));
    QCOMPARE(monitors.size(), size_t(1));
    fixture::GuessedRounds how;
    how.unitUs = tickUs;
    how.longestGuessUs = int64_t(holds) * holdMs * 1000 + kPollSlackUs;
    // Each hold leaves one batch guessed, marked on its first record and after each step between
    // two passes in it, where the timer went round unseen.
    how.mostGuesses = holds * (holdMs / (tickUs * 125) + 2);
    const struct {
        const char* who;
        const fixture::TraceRecords& kept;
        fixture::BusMessages seen;
        QString adapter;
    } judged[] = {{"terminal", terminals[0], fixture::seen_by_terminal(sent, fixture::kWatchedTerminal), run.adapters[0]},
                  {"monitor", monitors[0], sent, run.adapters[1]}};
    for (const auto& trace : judged) {
        const QString who = QLatin1String(trace.who);
        const QString fault = fixture::judge_guessed_rounds(trace.kept, trace.seen, how);
        if (!fault.isEmpty())
            fixture::first_failure(dir, run, {{who + QStringLiteral(": ") + fault, {}, who}});
        QVERIFY2(fault.isEmpty(), qPrintable(who + QStringLiteral(": ") + fault));
        // Nothing was lost: no run-over is told, whatever the marks.
        QCOMPARE(fixture::told_overflows(run.printed, trace.adapter), 0);
    }
}

TAVRIN_TEST_MAIN(ScriptTracesHeldPastARoundTest)
#include "tst_script_traces_held_past_a_round.moc"

// Terminal 5 and a monitor recording their whole traces on the 2, 4, 16 or 64 us time tag beside a
// controller that sends four receives to terminal 5 more slowly than the timer goes round (every
// 250 or 500 ms; a round and a sixteenth or a quarter; a round and a half with silences inside each
// pass), from a script run of the program with the bus's own record; meanwhile each library call
// their watchers make (the timer and the stack's position, the stack's status, an entry's status,
// the message reads) is held once or several times for longer than the timer takes to go round,
// from the first message or in the middle of the run, or the whole program is held still as long,
// alone and beside busy loops. Nothing is lost. Judged against the bus's record: record i is the
// bus's message i; every interval the trace shows is the bus's within a tick, or its record carries
// the mark; only a batch whose rounds no reading could tell may stand whole rounds off the bus's
// time since message 0, and the records after it stand at their bus time again.

#include "tests/framework/extAPI/terminal_and_monitor_traces.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/framework/extAPI/traces_on_the_bus.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/guessed_rounds_judge.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"
#include "tests/support/trace_texts.h"

#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int kRunMs = 3000;
// The program held still this often, the first time this long after the controller's start.
constexpr int kStopEveryMs = 700;
constexpr int kStops = 3;
// Beyond the holds, how much longer a batch read after them may span on the bus.
constexpr int64_t kPollSlackUs = 50000;

Conf::TimeQuant quantOf(int tickUs)
{
    switch (tickUs) {
    case 2:
        return Conf::TimeQuant_2usec;
    case 4:
        return Conf::TimeQuant_4usec;
    case 16:
        return Conf::TimeQuant_16usec;
    default:
        return Conf::TimeQuant_64usec;
    }
}

// Rows of a frame a round and a part of a round long: a row of `call` (empty: the program held
// still) held `holds` times for 2.3 rounds, `laterMs` after the bus's first message.
void addRoundsRow(int tickUs, int periodMs, bool uneven, const char* call, int holds, int laterMs, bool loaded)
{
    const int roundMs = tickUs * 65536 / 1000;
    const int holdMs = roundMs * 23 / 10;
    QTest::addRow("%d us tag, a pass every %d ms%s, %s held%s %d ms %dx from %d ms%s", tickUs, periodMs,
                  uneven ? " with silences inside" : "", *call ? call : "the program", *call ? "" : " still", holdMs,
                  holds, laterMs, loaded ? ", beside busy loops" : "")
        << tickUs << periodMs << uneven << QString::fromLatin1(call) << holds << holdMs << laterMs << loaded
        << laterMs + holds * (holdMs + kStopEveryMs) + 2 * periodMs + 1000;
}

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
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<bool>("uneven"); // silences after the first and the third receive
    QTest::addColumn<QString>("call"); // the library function held; empty: the program held still
    QTest::addColumn<int>("holds");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<int>("laterMs"); // the holds begin this long after the bus's first message
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<int>("runMs");
    // A round lasts 131 ms on the 2 us tag, 262 ms on the 4 us one; a pass every 250 or 500 ms
    // comes a round and more after the one before.
    for (const bool loaded : {false, true})
        for (const int tick : {2, 4}) {
            const int holdMs = tick == 2 ? 300 : 600;
            const char* beside = loaded ? ", beside busy loops" : "";
            for (const char* call : {"msp_ReadReg", "msp_GetVReg", "msp_GetMessageStatus", "msp_RetrieveMessage"})
                for (const int holds : {1, 6})
                    QTest::addRow("%d us tag, %s held %d ms %dx%s", tick, call, holdMs, holds, beside)
                        << tick << tick * 125 << false << QString::fromLatin1(call) << holds << holdMs << 0 << loaded
                        << kRunMs;
            QTest::addRow("%d us tag, the program held still %d ms %dx%s", tick, holdMs, kStops, beside)
                << tick << tick * 125 << false << QString() << kStops << holdMs << 0 << loaded << kRunMs;
        }
    // A round and a part of it between two passes, more and less than an eighth of a round, as
    // the tags show it; silences inside a pass; held past several rounds in the middle of the run.
    // A round lasts 1.05 s on the 16 us tag, 4.19 s on the 64 us one.
    QTest::addRow("16 us tag, a pass every 1200 ms, msp_RetrieveMessage held 4500 ms 3x from 800 ms")
        << 16 << 1200 << false << QStringLiteral("msp_RetrieveMessage") << 3 << 4500 << 800 << false << 17000;
    QTest::addRow("16 us tag, a pass every 1200 ms, msp_RetrieveMessage held 4500 ms 3x from 800 ms, beside busy loops")
        << 16 << 1200 << false << QStringLiteral("msp_RetrieveMessage") << 3 << 4500 << 800 << true << 17000;
    addRoundsRow(2, 160, false, "msp_RetrieveMessage", 3, 240, false);
    addRoundsRow(2, 139, false, "msp_ReadReg", 3, 210, false);
    addRoundsRow(2, 196, true, "", 3, 0, true);
    addRoundsRow(4, 393, true, "msp_GetVReg", 3, 590, false);
    addRoundsRow(4, 278, false, "msp_GetMessageStatus", 3, 420, true);
    addRoundsRow(16, 1572, true, "", 2, 0, false);
    addRoundsRow(64, 4456, false, "msp_RetrieveMessage", 2, 6700, false);
}

void ScriptTracesHeldPastARoundTest::records_stand_at_the_buss_time()
{
    QFETCH(int, tickUs);
    QFETCH(int, periodMs);
    QFETCH(bool, uneven);
    QFETCH(QString, call);
    QFETCH(int, holds);
    QFETCH(int, holdMs);
    QFETCH(int, laterMs);
    QFETCH(bool, loaded);
    QFETCH(int, runMs);
    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    QProcessEnvironment held;
    if (!call.isEmpty())
        held.insert(QStringLiteral("TAVRIN_HOLD_AFTER_FIRST_MESSAGE"),
                    QStringLiteral("%1:%2:%3:%4").arg(call).arg(holdMs * 1000).arg(holds).arg(laterMs));
    const auto stillFor = [&call, holds, holdMs](int stretch) {
        return call.isEmpty() && stretch < holds ? holdMs : 0;
    };
    // Silences inside a pass of a fifth and a ninth of a round (the longest a frame keeps is 65,535 us).
    const int roundUs = tickUs * 65536;
    const QVector<quint16> gapsUs =
        uneven ? QVector<quint16>{quint16(std::min(65535, roundUs / 5)), 20, quint16(std::min(65535, roundUs / 9)), 20}
               : QVector<quint16>();
    // Once stopped, the terminal's and the monitor's traces saved as text as well (the devices in
    // the other order than the roles).
    const QString texts[] = {dir.filePath(QStringLiteral("terminal.txt")), dir.filePath(QStringLiteral("monitor.txt"))};
    const QByteArray saveTexts = QStringLiteral("  devices[2].save_trace_as_text('%1');\n"
                                                "  devices[1].save_trace_as_text('%2');\n")
                                     .arg(texts[0], texts[1])
                                     .toUtf8();
    const fixture::TraceScriptRun run = fixture::run_trace_script(
        dir.path(), traces, fixture::devices_script(fixture::kTerminalMonitorControllerRoles, "", saveTexts.constData()),
        fixture::write_terminal_monitor_controller_configs(dir.path(), quint32(periodMs) * 10, quantOf(tickUs), gapsUs),
        runMs, loaded, stillFor, held, kStopEveryMs);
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
    // Each hold leaves one batch guessed: at most each of its records marked, and the one after it.
    how.mostGuesses = holds * ((holdMs / periodMs + 2) * 4 + 1);
    const struct {
        const char* who;
        const fixture::TraceRecords& kept;
        fixture::BusMessages seen;
        QString adapter;
        QString text;
    } judged[] = {{"terminal", terminals[0], fixture::seen_by_terminal(sent, fixture::kWatchedTerminal), run.adapters[0],
                   texts[0]},
                  {"monitor", monitors[0], sent, run.adapters[1], texts[1]}};
    for (const auto& trace : judged) {
        const QString who = QLatin1String(trace.who);
        const QString fault = fixture::judge_guessed_rounds(trace.kept, trace.seen, how);
        if (!fault.isEmpty())
            fixture::first_failure(dir, run, {{who + QStringLiteral(": ") + fault, {}, who}});
        QVERIFY2(fault.isEmpty(), qPrintable(who + QStringLiteral(": ") + fault));
        // Nothing was lost: no run-over is told, whatever the marks.
        QCOMPARE(fixture::told_overflows(run.printed, trace.adapter), 0);
        // The text shows the file's intervals (its marks it does not show).
        std::vector<fixture::TextRecord> shown;
        QVERIFY2(fixture::read_trace_text(trace.text, shown, failure), qPrintable(failure));
        QCOMPARE(shown.size(), trace.kept.size());
        for (size_t i = 1; i < shown.size(); ++i)
            QVERIFY2(shown[i].intervalUs == trace.kept[i].time - trace.kept[i - 1].time,
                     qPrintable(QStringLiteral("%1's text: record %2 shows ИНТЕРВАЛ %3 МКС, its file %4 us")
                                    .arg(who).arg(i).arg(shown[i].intervalUs)
                                    .arg(trace.kept[i].time - trace.kept[i - 1].time)));
    }
}

TAVRIN_TEST_MAIN(ScriptTracesHeldPastARoundTest)
#include "tst_script_traces_held_past_a_round.moc"

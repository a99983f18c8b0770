// A terminal whose timer each synchronize starts again (zeroed by mode code 1, or loaded with
// the data word of mode code 17), recorded by a script run of the tavrin executable beside a
// monitor on the same bus, both on the 2 us tag: alone, beside busy loops on every core, and
// held still now and then, for a while or for longer than the terminal's stack lasts. The
// yardstick is the monitor's trace of the same messages, as the bus's own record of the run
// shows it first (every message, at its time, none marked): the terminal's trace holds them in
// the bus's order, each unmarked record as far after the one before as the monitor has it
// (within the ticks of the two timers' readings), marks where it lacks messages or cannot tell
// the step, and its unmarked steps add up to the monitor's.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/framework/extAPI/traces_on_the_bus.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

// A terminal, a monitor and a controller with the configurations args[1], args[2], args[0],
// started in that order.
const char kRoles[] = "[[2, 'RT', 1], [4, 'MM', 2], [1, 'BC', 0]]";

constexpr uint16_t kToTerminal5 = 0x2822;  // receive, subaddress 1, 2 words
constexpr uint16_t kZeroes = 0xFC01;       // broadcast synchronize
constexpr uint16_t kLoads = 0xF811;        // broadcast synchronize with a data word
constexpr int64_t kTickUs = 2;

// A frame of a broadcast synchronize and a receive to terminal 5 every 10 ms; terminal 5 and
// a monitor on the 2 us tag, their whole traces kept, the terminal set to zero its timer at
// the synchronize (`zeroes`) or load it from the synchronize's data word.
QStringList write_configs(const QString& folder, bool zeroes)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    bc::AceMsg sync(bc::MsgWords::compose(31, 0, zeroes ? 1 : 17, zeroes ? 1 : 0), 0x0080, 3000);
    if (!zeroes)
        sync.words->data()[0] = 0x3039;
    frame_insert_message(list, list.end(), std::move(sync));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 2, 0), 0x0080, 20));
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = 100;
    controller.operational.storeWholeTrace = true;
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(5);
    terminal.RTConf_->set_cmdStackSizev(0x0000); // 64 entries
    terminal.ComConf_->timeQuant = Conf::TimeQuant_2usec;
    // Both synchronizes legal, broadcast or not.
    terminal.AllConf_.set_sync_(true);
    terminal.AllConf_.set_sync_1_(true);
    terminal.AllConf_.set_sync2_(true);
    terminal.AllConf_.set_sync2_1_(true);
    if (zeroes)
        terminal.RTConf_->set_resetTimeStamp_(true);
    else
        terminal.RTConf_->set_setTimestamp_(true);
    terminal.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&terminal, files[1]);
    MTConfig monitor;
    monitor.comConf_.timeQuant = Conf::TimeQuant_2usec;
    monitor.traceCtrlPref_.saveAll_ = true;
    monitor.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_256;
    mko::io::save_device_config(&monitor, files[2]);
    return files;
}

using Records = fixture::TraceRecords;

struct Judgement {
    QString failure; // empty when the trace is right
    int missing = 0;
    int untimed = 0; // marks where nothing is missing: a step not told
};

// Judges the terminal's records against the monitor's records of the same commands.
Judgement judge(const Records& terminal, const Records& seen, int64_t toleranceUs)
{
    Judgement j;
    if (terminal.empty() || seen.empty() || terminal[0].command != seen[0].command ||
        terminal[0].time != 0) {
        j.failure = QStringLiteral("the terminal's first record is not the monitor's first");
        return j;
    }
    // The terminal's records and the monitor's between the given indexes, for a failure's text:
    // where the run went wrong.
    const auto around = [&](size_t fromRecord, size_t toRecord, size_t fromSeen, size_t toSeen) {
        QString text;
        for (size_t k = fromRecord; k < std::min(terminal.size(), toRecord); ++k)
            text += QStringLiteral("\n  record %1: %2 at %3 us%4")
                        .arg(k).arg(terminal[k].command, 4, 16).arg(terminal[k].time)
                        .arg(terminal[k].marked ? QStringLiteral(", marked") : QString());
        for (size_t k = fromSeen; k < std::min(seen.size(), toSeen); ++k)
            text += QStringLiteral("\n  monitor %1: %2 at %3 us").arg(k).arg(seen[k].command, 4, 16).arg(seen[k].time);
        return text;
    };
    size_t previous = 0;
    // What the unmarked steps together are off by: each run of them between two marks is off
    // by no more than the readings at its ends, so the sum stays within a tolerance a mark.
    int64_t drift = 0;
    int marks = 0;
    for (size_t i = 1; i < terminal.size(); ++i) {
        const auto& r = terminal[i];
        size_t m = previous + 1;
        if (r.marked) { // the monitor's record of its command nearest its time
            size_t best = seen.size();
            for (size_t k = previous + 1; k < seen.size(); ++k)
                if (seen[k].command == r.command &&
                    (best == seen.size() || qAbs(seen[k].time - r.time) < qAbs(seen[best].time - r.time)))
                    best = k;
            m = best;
        }
        if (m >= seen.size() || seen[m].command != r.command) {
            j.failure = QStringLiteral("record %1 (%2 at %3 us) is not the monitor's next after its %4")
                            .arg(i).arg(r.command, 4, 16).arg(r.time).arg(previous);
            j.failure += around(i > 6 ? i - 6 : 1, i + 3, previous > 5 ? previous - 5 : 0, previous + 4);
            return j;
        }
        const int64_t step = r.time - terminal[i - 1].time;
        const int64_t seenStep = seen[m].time - seen[previous].time;
        if (!r.marked && qAbs(step - seenStep) > toleranceUs) {
            j.failure = QStringLiteral("record %1 (%2) follows the one before by %3 us, the monitor's by %4 us")
                            .arg(i).arg(r.command, 4, 16).arg(step).arg(seenStep);
            j.failure += around(i > 4 ? i - 4 : 1, i + 3, previous > 3 ? previous - 3 : 0, m + 3);
            return j;
        }
        if (r.marked && m == previous + 1)
            ++j.untimed;
        if (r.marked)
            ++marks;
        else
            drift += step - seenStep;
        j.missing += int(m - previous - 1);
        previous = m;
    }
    // A marked step is not told; the others add up to what the monitor has.
    if (qAbs(drift) > toleranceUs * (marks + 1)) {
        const int64_t span = terminal.back().time;
        const int64_t seenSpan = seen[previous].time - seen[0].time;
        j.failure = QStringLiteral("the terminal's unmarked steps are together %1 us off the monitor's (its trace spans "
                                   "%2 us, the monitor's %3 us); its last marks:")
                        .arg(drift)
                        .arg(span)
                        .arg(seenSpan);
        int shown = 0;
        for (size_t i = terminal.size(); i-- > 1 && shown < 4;)
            if (terminal[i].marked) {
                j.failure += QStringLiteral(" record %1 of %2 at %3 us").arg(i).arg(terminal.size()).arg(terminal[i].time);
                ++shown;
            }
    }
    return j;
}

} // namespace

class ScriptSynchronizedTerminalTest : public QObject {
    Q_OBJECT
private slots:
    void terminal_keeps_the_monitor_times_data();
    void terminal_keeps_the_monitor_times();
};

void ScriptSynchronizedTerminalTest::terminal_keeps_the_monitor_times_data()
{
    QTest::addColumn<bool>("zeroes");
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<int>("holdMs");  // held still once a second; 0: never
    for (const bool zeroes : {true, false}) {
        const char* how = zeroes ? "zeroed" : "loaded from the data word";
        QTest::addRow("%s", how) << zeroes << false << 0;
        QTest::addRow("%s, beside busy loops", how) << zeroes << true << 0;
        QTest::addRow("%s, held 150 ms once a second", how) << zeroes << false << 150;
        // Held longer than the terminal's stack lasts (0.32 s of this frame), not the monitor's
        // (1.28 s): the terminal loses messages at each hold and marks the place.
        QTest::addRow("%s, held 400 ms once a second", how) << zeroes << false << 400;
    }
}

void ScriptSynchronizedTerminalTest::terminal_keeps_the_monitor_times()
{
    QFETCH(bool, zeroes);
    QFETCH(bool, loaded);
    QFETCH(int, holdMs);

    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    const fixture::TraceScriptRun run = fixture::run_trace_script(
        dir.path(), traces, fixture::devices_script(kRoles), write_configs(dir.path(), zeroes), 6500, loaded,
        [holdMs](int) { return holdMs; });
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));

    std::vector<qint64> terminalBaseMs;
    const std::vector<Records> terminals = fixture::whole_traces_in(traces, 2, &terminalBaseMs);
    QCOMPARE(terminals.size(), size_t(1));
    std::vector<qint64> monitorBaseMs;
    const std::vector<Records> monitors = fixture::whole_traces_in(traces, 4, &monitorBaseMs);
    QCOMPARE(monitors.size(), size_t(1));
    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(run.busRecord, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString monitor = fixture::first_failure(
        dir, run,
        {fixture::judge_on_the_bus(QStringLiteral("monitor"), monitors[0], sent, kTickUs,
                                   fixture::told_overflows(run.printed, run.adapters.value(1)))});
    QVERIFY2(monitor.isEmpty(), qPrintable(monitor));
    Records terminal = terminals[0];
    QVERIFY(terminal.size() > 1000);
    const uint16_t sync = zeroes ? kZeroes : kLoads;
    // Where the terminal's trace begins in the monitor's. Both devices ran before the controller
    // sent anything: a first record with nothing missing before it is the bus's first message,
    // the monitor's first of that command. A marked one was read only after the terminal's
    // stack had gone round: the monitor's record of its command nearest in wall time (each
    // trace's base time is when its first record began). The terminal's losses later on are
    // its marks' business, never a reason to begin elsewhere.
    const auto sameMessage = [&](const fixture::TraceRecord& r) {
        if (r.command != terminal.front().command)
            return false;
        if (!terminal.front().marked)
            return true;
        const auto offMs = [&](const fixture::TraceRecord& m) {
            return qAbs(monitorBaseMs[0] + (m.time - monitors[0].front().time) / 1000 - terminalBaseMs[0]);
        };
        for (const auto& m : monitors[0])
            if (m.command == r.command && offMs(m) < offMs(r))
                return false;
        return true;
    };
    Records seen;
    for (const auto& r : monitors[0]) {
        QVERIFY2(!r.marked, "the monitor lost messages: no yardstick");
        if ((r.command == sync || r.command == kToTerminal5) && (!seen.empty() || sameMessage(r)))
            seen.push_back(r);
    }
    QVERIFY(!seen.empty());
    const int64_t terminalStart = terminal.front().time;
    for (auto& r : terminal)
        r.time -= terminalStart;
    const int64_t seenStart = seen.front().time;
    for (auto& r : seen)
        r.time -= seenStart;
    // Each step between the terminal's records comes from two readings of its truncated timer,
    // the monitor's from its own: a tick for each.
    const Judgement j = judge(terminal, seen, 3 * kTickUs);
    QVERIFY2(j.failure.isEmpty(), qPrintable(j.failure));
    QCOMPARE(size_t(j.missing) + terminal.size(), size_t(std::count_if(seen.begin(), seen.end(), [&](const auto& r) {
                 return r.time <= seen.back().time;
             })));
    // Nothing was lost: no stack ran over, and the program does not say one did.
    if (j.missing == 0)
        QVERIFY2(!run.result.standard_output.contains(QByteArray("Число переполнений стека адаптера")),
                 run.result.standard_output.constData());
    qInfo("terminal 5: %zu records of the monitor's %zu, %d missing, %d steps not told; span %.3f s, the monitor's "
          "%.3f s",
          terminal.size(), seen.size(), j.missing, j.untimed, double(terminal.back().time) / 1e6,
          double(seen.back().time) / 1e6);
}

TAVRIN_TEST_MAIN(ScriptSynchronizedTerminalTest)
#include "tst_script_synchronized_terminal.moc"

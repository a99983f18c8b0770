// Terminal and monitor traces on the finest time tag (2 us: the adapter's timer goes round
// every 131 ms), recorded by a script run of the tavrin executable while the program is held
// still once a second for longer than a round (150 and 300 ms, as a loaded machine or a
// debugger holds it). The yardstick is the frame itself and the controller's trace on the
// 64 us tag: the controller sends its passes exactly a frame period apart, so every record is
// the message of one pass, at that pass's time within a tick; a trace gains no round, holds
// no message twice, spans what the controller's spans, and marks exactly where messages are
// missing (the stacks run over where the faster frame fills them during a hold). The
// controller's trace in turn is judged against the monitor's: it lacks only passes it marks,
// goes on to the run's end, and the passes it lacks are told, whenever its run ended. First of
// all, the terminals' and the monitor's traces are judged against the bus's own record of the
// run, and the run-overs told for each against the places it marked that lack messages.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/extAPI/controller_trace_judge.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/framework/extAPI/traces_on_the_bus.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <algorithm>

#include <map>
#include <vector>

namespace {

// Terminals 5 and 7, a monitor and a controller with the configurations args[1], args[2],
// args[3], args[0], started in that order.
const char kRoles[] = "[[2, 'RT', 1], [2, 'RT', 2], [4, 'MM', 3], [1, 'BC', 0]]";

constexpr uint16_t kToTerminal5 = 0x2822; // receive, subaddress 1, 2 words
constexpr uint16_t kBroadcast = 0xF8A3;   // broadcast receive, subaddress 5, 3 words
constexpr int64_t kTickUs = 2;

// The controller's frame (the two messages above, on the 64 us tag, the whole trace kept),
// terminals 5 and 7 and a monitor on the 2 us tag, their whole traces kept, with stacks of 256
// entries or, `small`, of 64.
QStringList write_configs(const QString& folder, quint32 period100us, bool small)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/rt7.rtcfg"), folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 1, 2, 0), 0x0080, 20));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(31, 5, 3, 0), 0x0080, 20));
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = period100us;
    controller.operational.storeWholeTrace = true;
    mko::io::save_device_config(&controller, files[0]);
    for (const int address : {5, 7}) {
        RTConfig terminal;
        terminal.AllConf_.set_rtAddrv(address);
        terminal.ComConf_->timeQuant = Conf::TimeQuant_2usec;
        terminal.RTConf_->set_cmdStackSizev(small ? 0x0000 : 0x4000);
        terminal.traceCtrlPref_.saveAll_ = true;
        mko::io::save_device_config(&terminal, files[address == 5 ? 1 : 2]);
    }
    MTConfig monitor;
    monitor.comConf_.timeQuant = Conf::TimeQuant_2usec;
    monitor.traceCtrlPref_.saveAll_ = true;
    monitor.stackSizes_.cmd = small ? mt::StackSizes::MT_CSTACK_SIZE_64 : mt::StackSizes::MT_CSTACK_SIZE_256;
    mko::io::save_device_config(&monitor, files[3]);
    return files;
}

using Record = fixture::TraceRecord;
using Records = fixture::TraceRecords;

bool holds(const Records& records, uint16_t command)
{
    for (const Record& r : records)
        if (r.command == command)
            return true;
    return false;
}

// From the first record of `command` to its last.
int64_t span_of(const Records& records, uint16_t command)
{
    int64_t first = -1;
    int64_t last = -1;
    for (const Record& r : records)
        if (r.command == command) {
            if (first < 0)
                first = r.time;
            last = r.time;
        }
    return last - first;
}

struct Judgement {
    QString failure; // empty when the trace is right
    int marks = 0;
    int missing = 0;
    // Each record's time after the first of its message, by message and pass.
    std::map<std::pair<uint16_t, int64_t>, int64_t> times;
};

// Judges a trace whose device saw `commands` of every pass (in the order the controller sends
// them) against the frame: record i is message `slot` of pass k, k from its time after the
// first record of its command, within two ticks of `tickUs`; the messages follow each other in
// the bus's order, none twice; the roll-over mark stands exactly where messages are missing
// (also after messages read more than a round late, whose step to the next poll's first the
// timer does not tell). Without `strict`, only the times of the records on their passes are
// taken.
Judgement judge(const Records& records, const std::vector<uint16_t>& commands, int64_t periodUs, int64_t tickUs,
                bool strict = true)
{
    Judgement j;
    std::map<uint16_t, int64_t> first;
    int64_t previous = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        int64_t slot = -1;
        for (size_t s = 0; s < commands.size(); ++s)
            if (commands[s] == r.command)
                slot = int64_t(s);
        if (slot < 0) {
            j.failure = QStringLiteral("record %1: command %2 was not sent").arg(i).arg(r.command, 4, 16);
            return j;
        }
        const auto known = first.find(r.command);
        if (known == first.end()) {
            first.emplace(r.command, r.time);
        }
        const int64_t since = r.time - first[r.command];
        const int64_t pass = (since + periodUs / 2) / periodUs;
        const int64_t off = since - pass * periodUs;
        if (!strict) {
            j.times[{r.command, pass}] = since;
            continue;
        }
        if (qAbs(off) > 2 * tickUs) {
            j.failure = QStringLiteral("record %1 (%2 at %3 us): %4 us off the passes of its message; before it:")
                            .arg(i).arg(r.command, 4, 16).arg(r.time).arg(off);
            for (size_t k = i > 4 ? i - 4 : 0; k < i; ++k)
                j.failure += QStringLiteral(" %1 at %2%3").arg(records[k].command, 4, 16).arg(records[k].time)
                                 .arg(records[k].marked ? QStringLiteral(" (marked)") : QString());
            return j;
        }
        const int64_t index = pass * int64_t(commands.size()) + slot;
        if (index <= previous) {
            j.failure = QStringLiteral("record %1 (%2 at %3 us) is message %4 of the run again or before %5")
                            .arg(i).arg(r.command, 4, 16).arg(r.time).arg(index).arg(previous);
            return j;
        }
        const bool lostBefore = previous >= 0 && index > previous + 1;
        if (r.marked != lostBefore) {
            j.failure = QStringLiteral("record %1 (message %2 of the run, after %3) %4 the roll-over mark")
                            .arg(i).arg(index).arg(previous)
                            .arg(r.marked ? QStringLiteral("carries") : QStringLiteral("lacks"));
            return j;
        }
        if (lostBefore)
            j.missing += int(index - previous - 1);
        j.marks += r.marked ? 1 : 0;
        j.times[{r.command, pass}] = since;
        previous = index;
    }
    return j;
}


} // namespace

class ScriptFineTagTracesTest : public QObject {
    Q_OBJECT
private slots:
    void held_traces_keep_the_bus_times_data();
    void held_traces_keep_the_bus_times();
};

void ScriptFineTagTracesTest::held_traces_keep_the_bus_times_data()
{
    QTest::addColumn<int>("period100us");
    QTest::addColumn<bool>("small");  // stacks of 64 entries, else 256
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<int>("longHoldMs"); // every other hold; the others last 150 ms
    // A hold brings up to 60 entries into each stack.
    QTest::newRow("frame every 10 ms") << 100 << false << false << 300;
    QTest::newRow("frame every 10 ms, beside busy loops") << 100 << false << true << 300;
    // A hold of 150 ms brings 75 entries into terminal 7's stack, 150 into the others': the
    // stacks run over (each one's round lasts 64 or 128 ms, less than the timer's).
    QTest::newRow("frame every 2 ms, small stacks") << 20 << true << false << 300;
    QTest::newRow("frame every 2 ms, small stacks, beside busy loops") << 20 << true << true << 300;
    // A frame every millisecond: a hold of 150 ms brings 300 entries into the stacks of 256
    // (150 into terminal 7's): the writer goes round past the reading, or during it.
    QTest::newRow("frame every 1 ms") << 10 << false << false << 150;
    QTest::newRow("frame every 1 ms, beside busy loops") << 10 << false << true << 150;

}

void ScriptFineTagTracesTest::held_traces_keep_the_bus_times()
{
    QFETCH(int, period100us);
    QFETCH(bool, small);
    QFETCH(bool, loaded);
    QFETCH(int, longHoldMs);
    const int64_t period = int64_t(period100us) * 100;

    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    const fixture::TraceScriptRun run = fixture::run_trace_script(
        dir.path(), traces, fixture::devices_script(kRoles), write_configs(dir.path(), quint32(period100us), small), 6500, loaded,
        [longHoldMs](int second) { return second % 2 == 0 ? 150 : longHoldMs; });
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));

    const std::vector<Records> controllers = fixture::whole_traces_in(traces, 1);
    QCOMPARE(controllers.size(), size_t(1));
    const Records& sent = controllers.front();
    std::vector<Records> terminals = fixture::whole_traces_in(traces, 2);
    QCOMPARE(terminals.size(), size_t(2));
    if (holds(terminals[0], kToTerminal5))
        std::swap(terminals[0], terminals[1]);
    const std::vector<Records> monitors = fixture::whole_traces_in(traces, 4);
    QCOMPARE(monitors.size(), size_t(1));
    QString failure;
    const fixture::BusMessages onTheBus = fixture::read_bus_record(run.busRecord, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The script's roles: terminal 5, terminal 7, the monitor.
    const QString onBus = fixture::first_failure(
        dir, run,
        {fixture::judge_on_the_bus(QStringLiteral("terminal 5"), terminals[1], fixture::seen_by_terminal(onTheBus, 5),
                                   kTickUs, fixture::told_overflows(run.printed, run.adapters.value(0))),
         fixture::judge_on_the_bus(QStringLiteral("terminal 7"), terminals[0], fixture::seen_by_terminal(onTheBus, 7),
                                   kTickUs, fixture::told_overflows(run.printed, run.adapters.value(1))),
         fixture::judge_on_the_bus(QStringLiteral("monitor"), monitors[0], onTheBus, kTickUs,
                                   fixture::told_overflows(run.printed, run.adapters.value(2)))});
    QVERIFY2(onBus.isEmpty(), qPrintable(onBus));
    const fixture::ControllerTraceVerdict verdict = fixture::judge_controller_trace(
        monitors[0], sent, 2, 64 + kTickUs, period, fixture::told_missed_passes(run.printed));
    qInfo("%s", qPrintable(verdict.summary));
    QVERIFY2(verdict.failure.isEmpty(), qPrintable(QStringLiteral("controller: ") + verdict.failure));
    QVERIFY(sent.size() > 100);

    // The controller's own trace misses passes while the program is held; those it kept are
    // on the 64 us tag.
    const Judgement controller = judge(sent, {kToTerminal5, kBroadcast}, period, 64, false);
    QVERIFY(!controller.times.empty());
    const struct {
        const char* name;
        const Records& records;
        std::vector<uint16_t> commands;
    } judged[] = {{"terminal 7", terminals[0], {kBroadcast}},
                  {"terminal 5", terminals[1], {kToTerminal5, kBroadcast}},
                  {"monitor", monitors[0], {kToTerminal5, kBroadcast}}};
    for (const auto& t : judged) {
        QVERIFY2(t.records.size() > 100, t.name);
        const Judgement j = judge(t.records, t.commands, period, kTickUs);
        QVERIFY2(j.failure.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(t.name), j.failure)));
        // Every message the controller kept is at the controller's time after the first (its
        // 64 us tag within a tick), and the trace goes on to the controller's last pass: it
        // spans what the controller's spans.
        int common = 0;
        for (const auto& [key, controllerAt] : controller.times) {
            if (std::find(t.commands.begin(), t.commands.end(), key.first) == t.commands.end())
                continue;
            const auto kept = j.times.find(key);
            if (kept == j.times.end())
                continue;
            ++common;
            QVERIFY2(qAbs(kept->second - controllerAt) <= 2 * 64,
                     qPrintable(QStringLiteral("%1: %2 of pass %3 at %4 us, the controller's at %5 us")
                                    .arg(QLatin1String(t.name)).arg(key.first, 4, 16).arg(key.second)
                                    .arg(kept->second).arg(controllerAt)));
        }
        QVERIFY(common > 100);
        for (const uint16_t command : t.commands)
            QVERIFY2(span_of(t.records, command) >= span_of(sent, command) - 2 * 64,
                     qPrintable(QStringLiteral("%1: %2 spans %3 us, the controller's %4 us (%5 records from %6 us "
                                               "to %7 us)")
                                    .arg(QLatin1String(t.name)).arg(command, 4, 16).arg(span_of(t.records, command))
                                    .arg(span_of(sent, command)).arg(sent.size()).arg(sent.front().time)
                                    .arg(sent.back().time)));
        qInfo("%s: %zu records, %d marks (%d messages missing), span %.3f s; the controller's %.3f s", t.name,
              t.records.size(), j.marks, j.missing, double(span_of(t.records, t.commands.back())) / 1e6,
              double(span_of(sent, t.commands.back())) / 1e6);
    }
}

TAVRIN_TEST_MAIN(ScriptFineTagTracesTest)
#include "tst_script_fine_tag_traces.moc"

// A burst that fills the adapters' stacks and then a silence longer than their timers' round,
// again and again, recorded by a script run of the tavrin executable: terminal 5 and a
// monitor on their default settings (stacks of 64 entries, the 64 us tag) and on the 2 us
// tag, alone and beside busy loops on every core, and held still now and then for longer than
// the 2 us timer's round. Nothing is lost on the bus, so both traces hold every pass the bus
// carried, at its time, whole (the last as far as the controller's stop let it run), none
// marked (but where a burst was read whole only after another round of the stack could have
// passed, or after a round of the timer unseen, or where the program, held longer than a pass,
// lost the pass before it), and the program tells no run-over but at such marks: a burst read
// whole only after another round could have passed cannot be told from a stack that went round
// twice, and is counted.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

// A terminal, a monitor and a controller with the configurations args[1], args[2], args[0],
// started in that order.
const char kRoles[] = "[[2, 'RT', 1], [4, 'MM', 2], [1, 'BC', 0]]";

constexpr uint16_t kSynchronize = 0xFC01; // broadcast, without data word
constexpr int kBurst = 64;

// A frame of 64 broadcast synchronizes back to back every `period100us`; terminal 5 and a
// monitor keep their whole traces, on the 2 us tag where `fineTag`, else as they come.
QStringList write_configs(const QString& folder, int period100us, bool fineTag)
{
    const QStringList files{folder + QStringLiteral("/burst.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    for (int k = 0; k < kBurst; ++k)
        frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(31, 0, 1, 1), 0x0080, 0));
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = quint16(period100us);
    controller.operational.storeWholeTrace = true;
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(5);
    terminal.traceCtrlPref_.saveAll_ = true;
    if (fineTag)
        terminal.ComConf_->timeQuant = Conf::TimeQuant_2usec;
    mko::io::save_device_config(&terminal, files[1]);
    MTConfig monitor;
    monitor.traceCtrlPref_.saveAll_ = true;
    if (fineTag)
        monitor.comConf_.timeQuant = Conf::TimeQuant_2usec;
    mko::io::save_device_config(&monitor, files[2]);
    return files;
}

// The burst's messages in a trace: every record the synchronize, whole bursts but the last, none
// marked but a burst's first where the watcher read the burst whole only after more time than
// another round of the stack would have taken (counted in `untold`), or one inside a burst that
// a poll split, the rest read more than a timer round (of `unitUs` ticks) later: its round is
// not told, so its step from the record before is the burst's own up to whole rounds. The last
// burst may be cut short: the script's stop resets the controller wherever its pass is, and a
// loaded machine may delay the stop into a burst. `lastBurst` gets that burst's length.
QString judged(const fixture::TraceRecords& records, const char* who, int64_t unitUs, int& untold, int& lastBurst)
{
    const int64_t roundUs = unitUs * 65536;
    // The step between two messages of a burst (back to back, all alike), as two unmarked
    // records one after the other in a burst show it.
    int64_t burstStep = -1;
    for (size_t i = 1; i < records.size() && burstStep < 0; ++i)
        if (i % kBurst != 0 && !records[i].marked && !records[i - 1].marked)
            burstStep = records[i].time - records[i - 1].time;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].command != kSynchronize)
            return QStringLiteral("%1: record %2 is %3").arg(QLatin1String(who)).arg(i).arg(records[i].command, 4, 16);
        if (records[i].marked && i % kBurst != 0) {
            const int64_t off = ((records[i].time - records[i - 1].time - burstStep) % roundUs + roundUs) % roundUs;
            if (burstStep < 0 || std::min(off, roundUs - off) > 2 * unitUs)
                return QStringLiteral("%1: record %2 of %3 (message %4 of its burst) is marked, %5 us after the one "
                                      "before (a burst's step: %6 us, up to whole rounds)")
                    .arg(QLatin1String(who)).arg(i).arg(records.size()).arg(i % kBurst)
                    .arg(records[i].time - records[i - 1].time).arg(burstStep);
        }
        untold += records[i].marked ? 1 : 0;
    }
    lastBurst = records.empty() ? 0 : int((records.size() - 1) % kBurst) + 1;
    return QString();
}

// How many records of the controller's own trace belong to its last pass (its passes start
// exactly `periodUs` apart, a burst lasting a small part of that).
int last_pass_length(const fixture::TraceRecords& controller, int64_t periodUs)
{
    int length = 0;
    for (auto record = controller.rbegin();
         record != controller.rend() && controller.back().time - record->time < periodUs / 2; ++record)
        ++length;
    return length;
}

// The controller's passes in its own trace, by their times: the index of the last one, the
// first being 0 (its passes start exactly `periodUs` apart on the bus).
int64_t last_pass_of(const fixture::TraceRecords& controller, int64_t periodUs)
{
    return controller.empty() ? -1 : (controller.back().time - controller.front().time + periodUs / 2) / periodUs;
}

// The bursts of a terminal's or a monitor's trace against the bus's passes, which start
// exactly `periodUs` apart. An unmarked burst is the pass after the one before, at its time
// after the unmarked burst before (within two ticks of `unitUs`). A marked one is a later pass,
// its time told only up to whole rounds of the timer: the passes between are missing. A trace
// whose first burst is marked (read too late to tell whether the stack went round more than
// once) is placed by its base time (milliseconds since the epoch: when its first record began on
// the bus, up to the same whole rounds) against `anchorMs`, when the bus's first pass began:
// within `anchorToleranceUs`, or by the nearest pass where that is 0. `lastPass` gets the index
// of the trace's last pass, `missing` the passes lost.
QString matched_to_passes(const fixture::TraceRecords& records, const char* who, qint64 baseMs, qint64 anchorMs,
                          int64_t anchorToleranceUs, int64_t periodUs, int64_t unitUs, int64_t& lastPass, int& missing)
{
    const int64_t roundUs = unitUs * 65536;
    const int64_t toleranceUs = 2 * unitUs;
    const auto onRound = [roundUs](int64_t off, int64_t tolerance) {
        const int64_t rest = ((off % roundUs) + roundUs) % roundUs;
        return rest <= tolerance || roundUs - rest <= tolerance;
    };
    missing = 0;
    lastPass = -1;
    bool hasRef = false; // the last unmarked burst: its time and pass
    int64_t refAt = 0;
    int64_t refPass = 0;
    for (size_t i = 0; i < records.size(); i += kBurst) {
        const bool marked = records[i].marked;
        // From the bus's first pass, or from the reference burst.
        const int64_t from = hasRef ? records[i].time - refAt
                                    : (baseMs - anchorMs) * 1000 + (records[i].time - records.front().time);
        const int64_t fromPass = hasRef ? refPass : 0;
        const int64_t tolerance = hasRef ? toleranceUs : anchorToleranceUs + toleranceUs;
        const auto fits = [&](int64_t k) {
            const int64_t off = from - (k - fromPass) * periodUs;
            if (!hasRef && anchorToleranceUs == 0)
                return qAbs(off) < periodUs / 2;
            return marked ? onRound(off, tolerance) : qAbs(off) <= tolerance;
        };
        int64_t pass = lastPass + 1;
        const int64_t latest = marked ? fromPass + (from + 4 * roundUs) / periodUs + 1 : pass;
        while (pass <= latest && !fits(pass))
            ++pass;
        if (pass > latest)
            return QStringLiteral("%1: burst %2 (record %3, %4 us after %5, %6) is no pass of the bus after pass %7")
                .arg(QLatin1String(who)).arg(i / kBurst).arg(i).arg(from)
                .arg(hasRef ? QStringLiteral("the unmarked burst before") : QStringLiteral("the bus's first pass"))
                .arg(marked ? QStringLiteral("marked") : QStringLiteral("unmarked")).arg(lastPass);
        missing += int(pass - lastPass - 1);
        lastPass = pass;
        if (!marked) {
            hasRef = true;
            refAt = records[i].time;
            refPass = pass;
        }
    }
    return QString();
}

// The stack run-overs the program told at the stop, over all its devices.
int told_run_overs(const QString& output)
{
    static const QRegularExpression told(
        QStringLiteral("Число переполнений стека адаптера за время записи трассы[^:]*: ([0-9]+)\\."));
    int sum = 0;
    for (auto match = told.globalMatch(output); match.hasNext();)
        sum += match.next().captured(1).toInt();
    return sum;
}

} // namespace

class ScriptBurstTracesTest : public QObject {
    Q_OBJECT
private slots:
    void burst_then_silence_is_no_run_over_data();
    void burst_then_silence_is_no_run_over();
};

void ScriptBurstTracesTest::burst_then_silence_is_no_run_over_data()
{
    QTest::addColumn<int>("period100us");
    QTest::addColumn<bool>("fineTag");
    QTest::addColumn<int>("runMs");
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<int>("holdMs");  // the program held still this long after each second
    for (const bool loaded : {false, true}) {
        const char* beside = loaded ? ", beside busy loops" : "";
        QTest::addRow("every 5 s, default settings%s", beside) << 50000 << false << 15500 << loaded << 0;
        QTest::addRow("every 300 ms, 2 us tag%s", beside) << 3000 << true << 6500 << loaded << 0;
        // Longer than the 2 us timer's round: a burst that came meanwhile is read by a poll more
        // than a round after the one before. Its round is not told, but nothing was lost.
        QTest::addRow("every 300 ms, 2 us tag, held 200 ms each second%s", beside)
            << 3000 << true << 6500 << loaded << 200;
    }
}

void ScriptBurstTracesTest::burst_then_silence_is_no_run_over()
{
    QFETCH(int, period100us);
    QFETCH(bool, fineTag);
    QFETCH(int, runMs);
    QFETCH(bool, loaded);
    QFETCH(int, holdMs);
    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    const fixture::TraceScriptRun run =
        fixture::run_trace_script(dir.path(), traces, fixture::devices_script(kRoles),
                                  write_configs(dir.path(), period100us, fineTag), runMs, loaded,
                                  [holdMs](int) { return holdMs; });
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));

    std::vector<qint64> terminalBase;
    const std::vector<fixture::TraceRecords> terminals = fixture::whole_traces_in(traces, 2, &terminalBase);
    QCOMPARE(terminals.size(), size_t(1));
    std::vector<qint64> monitorBase;
    const std::vector<fixture::TraceRecords> monitors = fixture::whole_traces_in(traces, 4, &monitorBase);
    QCOMPARE(monitors.size(), size_t(1));
    std::vector<qint64> controllerBase;
    const std::vector<fixture::TraceRecords> controllers = fixture::whole_traces_in(traces, 1, &controllerBase);
    QCOMPARE(controllers.size(), size_t(1));
    const int64_t unitUs = fineTag ? 2 : 64;
    int untold = 0;
    int terminalLastBurst = 0;
    int monitorLastBurst = 0;
    const QString terminal = judged(terminals[0], "terminal 5", unitUs, untold, terminalLastBurst);
    QVERIFY2(terminal.isEmpty(), qPrintable(terminal));
    const QString monitor = judged(monitors[0], "the monitor", unitUs, untold, monitorLastBurst);
    QVERIFY2(monitor.isEmpty(), qPrintable(monitor));
    // A last burst cut short is what the bus carried: both saw the same part of it.
    QCOMPARE(terminalLastBurst, monitorLastBurst);
    // Each trace against the bus's passes. A program held longer than a pass (a loaded machine
    // may hold it longer than the test does) loses the pass before, in either trace alone: the
    // burst after it is marked. The terminal and the monitor run before the controller and
    // until after it stopped: both keep the bus's last pass, which the controller's own trace
    // keeps too, unless it ended before.
    const int64_t periodUs = int64_t(period100us) * 100;
    // The bus's first pass began when the first record of a trace that kept it unmarked did
    // (within a millisecond each way), else about when the controller's trace began.
    const bool terminalFirst = !terminals[0].empty() && !terminals[0].front().marked;
    const bool monitorFirst = !monitors[0].empty() && !monitors[0].front().marked;
    const qint64 anchorMs = terminalFirst ? terminalBase[0] : monitorFirst ? monitorBase[0] : controllerBase[0];
    const int64_t anchorToleranceUs = terminalFirst || monitorFirst ? 2000 : 0;
    int64_t terminalLast = 0;
    int64_t monitorLast = 0;
    int terminalMissing = 0;
    int monitorMissing = 0;
    const QString terminalPasses = matched_to_passes(terminals[0], "terminal 5", terminalBase[0], anchorMs,
                                                     anchorToleranceUs, periodUs, unitUs, terminalLast, terminalMissing);
    QVERIFY2(terminalPasses.isEmpty(), qPrintable(terminalPasses));
    const QString monitorPasses = matched_to_passes(monitors[0], "the monitor", monitorBase[0], anchorMs,
                                                    anchorToleranceUs, periodUs, unitUs, monitorLast, monitorMissing);
    QVERIFY2(monitorPasses.isEmpty(), qPrintable(monitorPasses));
    QCOMPARE(terminalLast, monitorLast);
    const int64_t controllerLast = last_pass_of(controllers[0], periodUs);
    QVERIFY2(controllerLast <= monitorLast,
             qPrintable(QStringLiteral("the controller's trace ends with pass %1, the monitor's with %2")
                            .arg(controllerLast).arg(monitorLast)));
    if (controllerLast == monitorLast)
        QCOMPARE(last_pass_length(controllers[0], periodUs), monitorLastBurst);
    QVERIFY(monitorLast + 1 >= runMs / (period100us / 10));
    const int told = told_run_overs(QString::fromUtf8(run.result.standard_output));
    QVERIFY2(told <= untold, qPrintable(QStringLiteral("%1 run-overs told, %2 bursts marked: %3")
                                            .arg(told).arg(untold)
                                            .arg(QString::fromUtf8(run.result.standard_output))));
    qInfo("%lld passes on the bus, the last one %d messages long; the terminal lost %d of them, the monitor %d; %d "
          "bursts marked as read too late to tell",
          static_cast<long long>(monitorLast + 1), monitorLastBurst, terminalMissing, monitorMissing, untold);
}

TAVRIN_TEST_MAIN(ScriptBurstTracesTest)
#include "tst_script_burst_traces.moc"

// A bus controller's whole trace, recorded by a script run of the tavrin executable beside a
// terminal and a monitor on the simulated bus, while the program is held still now and then
// (as a loaded machine holds it) or the frame comes faster than the trace is read. The
// monitor's trace of the same run is the yardstick: it recorded every message the controller
// sent, as the bus's own record of the run shows it first. The controller's trace keeps them
// in order with their true times, marks every place where it lacks some, and the program
// tells how many passes it lacks.

#include "framework/core/base/text.h"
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

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <vector>

namespace {

// A terminal, a monitor and a controller with the configurations args[1], args[2], args[0],
// started in that order and stopped the other way round (the controller before the monitor);
// the controller on the first free adapter able to, or, `last`, on the last one: the VXI
// adapter, which keeps no count of a frame's passes.
QByteArray script_for(const QString& controller)
{
    return fixture::devices_script(controller == QStringLiteral("last")
                                       ? "[[2, 'RT', 1], [4, 'MM', 2], [1, 'BC', 0, 'last']]"
                                       : "[[2, 'RT', 1], [4, 'MM', 2], [1, 'BC', 0]]");
}

// Frames of the runs: the controller's messages, each of its own command word.
enum Frame {
    kFourReceives,      // four receives of two words to terminal 5, subaddresses 1 to 4, 20 us apart
    kFourFiftyMsApart,  // the same, 50 ms apart
    kTwoInOneTick,      // broadcast mode commands FC01 and FC07, 24 us apart: one 64 us tick
    kLongMessageAndOne, // a receive of 32 words and one of one word: longer than 0.1 ms
    kLongBroadcast,     // one broadcast receive of 32 words, 660 us
};

int entries_of(Frame frame)
{
    if (frame == kLongBroadcast)
        return 1;
    return frame == kTwoInOneTick || frame == kLongMessageAndOne ? 2 : 4;
}

// Longer than the 64 us timer's period of 4.19 s; a long run by hand (QtTest ends a test
// function after 300 s unless told otherwise):
//   QTEST_FUNCTION_TIMEOUT=1500000 TAVRIN_CONTROLLER_TRACE_SECONDS=600 tst_script_controller_trace
//   "trace_keeps_every_pass_or_marks_it:frame every 10 ms, held still beside busy loops"
int run_ms(int rowMs)
{
    const int seconds = qEnvironmentVariableIntValue("TAVRIN_CONTROLLER_TRACE_SECONDS");
    return seconds > 0 ? seconds * 1000 : rowMs;
}

// The configurations the script loads, in `folder`: the controller's (`frame` without end, or
// for `passes` passes, with the timer unit `timeQuant`, the whole trace kept), the terminal's
// (address 5) and the monitor's (the whole trace kept; a stack of 256 entries, the most the
// adapter's memory holds beside the data: 32 ms of the fastest frame, 640 ms of the others;
// its timer the default 64 us).
QStringList write_configs(const QString& folder, quint32 period100us, Frame frame, Conf::TimeQuant timeQuant,
                          quint32 passes = 0)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    const auto add = [&list](std::unique_ptr<bc::MsgWords> words, quint16 gap) {
        frame_insert_message(list, list.end(), bc::AceMsg(std::move(words), 0x0080, gap));
    };
    switch (frame) {
    case kFourReceives:
    case kFourFiftyMsApart:
        for (int sa = 1; sa <= 4; ++sa)
            add(bc::MsgWords::compose(5, sa, 2, 0), frame == kFourReceives ? 20 : 50000);
        break;
    case kTwoInOneTick:
        add(bc::MsgWords::from_words(0xFC01, 0), 0);
        add(bc::MsgWords::from_words(0xFC07, 0), 0);
        break;
    case kLongMessageAndOne:
        add(bc::MsgWords::compose(5, 1, 32, 0), 0);
        add(bc::MsgWords::compose(5, 2, 1, 0), 0);
        break;
    case kLongBroadcast:
        add(bc::MsgWords::compose(31, 1, 32, 0), 0);
        break;
    }
    controller.behaviour.repeatePassCount = passes;
    controller.behaviour.period = period100us;
    controller.operational.storeWholeTrace = true;
    controller.commonconf.timeQuant = timeQuant;
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(5);
    mko::io::save_device_config(&terminal, files[1]);
    MTConfig monitor;
    monitor.traceCtrlPref_.saveAll_ = true;
    monitor.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_256;
    mko::io::save_device_config(&monitor, files[2]);
    return files;
}

using Record = fixture::TraceRecord;

// The records of the whole trace of `mode` the program left in `folder`.
std::vector<Record> records_of(const QString& folder, uint16_t mode)
{
    std::vector<fixture::TraceRecords> traces = fixture::whole_traces_in(folder, mode);
    return traces.empty() ? std::vector<Record>() : std::move(traces.front());
}

// The monitor's whole trace (on the 64 us tag) against the bus's own record of the run, and
// the run-overs told for it: an empty text when it holds.
QString monitor_off_the_bus(const QTemporaryDir& dir, const fixture::TraceScriptRun& run, const std::vector<Record>& monitor)
{
    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(run.busRecord, failure);
    if (!failure.isEmpty())
        return failure;
    return fixture::first_failure(
        dir, run,
        {fixture::judge_on_the_bus(QStringLiteral("monitor"), monitor, sent, 64,
                                   fixture::told_overflows(run.printed, run.adapters.value(1)))});
}

} // namespace

class ScriptControllerTraceTest : public QObject {
    Q_OBJECT
private slots:
    void trace_keeps_every_pass_or_marks_it_data();
    void trace_keeps_every_pass_or_marks_it();
    void run_that_ends_before_the_script_tells_its_losses();
};

void ScriptControllerTraceTest::trace_keeps_every_pass_or_marks_it_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("period100us");
    QTest::addColumn<int>("timeQuant");
    QTest::addColumn<int>("holdMs");  // once a second; -1: 50 to 150 ms, 0: never
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<bool>("loses");  // passes come faster than they are read
    QTest::addColumn<int>("runMs");
    QTest::addColumn<QString>("controller"); // the adapter: the first able to, or the last (VXI)
    const int us64 = Conf::TimeQuant_64usec;
    const int us2 = Conf::TimeQuant_2usec;
    const QString first = QStringLiteral("first");
    const QString vxi = QStringLiteral("last");
    QTest::newRow("frame every 10 ms, held still") << int(kFourReceives) << 100 << us64 << -1 << false << false << 4500 << first;
    QTest::newRow("frame every 10 ms, held still beside busy loops")
        << int(kFourReceives) << 100 << us64 << -1 << true << false << 4500 << first;
    QTest::newRow("frame every 0.5 ms") << int(kFourReceives) << 5 << us64 << 0 << false << true << 4500 << first;
    // Two messages inside one tick of the timer.
    QTest::newRow("FC01 and FC07 in one tick every 10 ms") << int(kTwoInOneTick) << 100 << us64 << 0 << false << false << 4500 << first;
    QTest::newRow("FC01 and FC07 in one tick every 10 ms, held still")
        << int(kTwoInOneTick) << 100 << us64 << -1 << false << false << 4500 << first;
    // Periods that bring every pass back to the same time tags (25 rounds of the 2 us timer),
    // or to 4 us short of a round of the 64 us timer.
    QTest::newRow("2 us timer, frame every 25 rounds") << int(kFourReceives) << 32768 << us2 << 0 << false << false << 14000 << first;
    QTest::newRow("64 us timer, frame every round less 4 us")
        << int(kFourReceives) << 41943 << us64 << 0 << false << false << 14000 << first;
    // A pass longer than a round of the 2 us timer, and holds longer than a round.
    QTest::newRow("2 us timer, 4 messages 50 ms apart every 200 ms, held still 300 ms")
        << int(kFourFiftyMsApart) << 2000 << us2 << 300 << false << false << 6500 << first;
    // Passes longer than the period.
    QTest::newRow("32 words and one more every 0.1 ms") << int(kLongMessageAndOne) << 1 << us64 << 0 << false << true << 4500 << first;
    // The VXI adapter keeps no count of passes: the trace tells the same truths.
    QTest::newRow("VXI adapter, frame every 10 ms") << int(kFourReceives) << 100 << us64 << 0 << false << false << 14000 << vxi;
    QTest::newRow("VXI adapter, frame every 10 ms beside busy loops")
        << int(kFourReceives) << 100 << us64 << 0 << true << false << 14000 << vxi;
    QTest::newRow("VXI adapter, frame every 10 ms, held still beside busy loops")
        << int(kFourReceives) << 100 << us64 << -1 << true << false << 4500 << vxi;
    QTest::newRow("VXI adapter, FC01 and FC07 in one tick every 10 ms")
        << int(kTwoInOneTick) << 100 << us64 << 0 << false << false << 14000 << vxi;
    QTest::newRow("VXI adapter, 2 us timer, frame every 10 ms, held still 300 ms")
        << int(kFourReceives) << 100 << us2 << 300 << false << false << 6500 << vxi;
    // Passes back to back, longer than the period: only the tags tell how far apart they begin.
    QTest::newRow("VXI adapter, 2 us timer, frame every 0.1 ms, passes back to back")
        << int(kFourReceives) << 1 << us2 << 0 << false << true << 4500 << vxi;
    // One message longer than the period: its entry is whole only in the 4 us between two
    // passes, which a poll hardly finds; the controller's stop leaves the last one whole.
    QTest::newRow("VXI adapter, 2 us timer, a broadcast of 32 words every 0.1 ms")
        << int(kLongBroadcast) << 1 << us2 << 0 << false << true << 4500 << vxi;
    QTest::newRow("VXI adapter, 2 us timer, a broadcast of 32 words every 0.1 ms, held still beside busy loops")
        << int(kLongBroadcast) << 1 << us2 << -1 << true << true << 4500 << vxi;
}

// Judged against the monitor's trace (fixture::judge_controller_trace), once the monitor's is
// judged against the bus's own record.
void ScriptControllerTraceTest::trace_keeps_every_pass_or_marks_it()
{
    QFETCH(int, frame);
    QFETCH(int, period100us);
    QFETCH(int, timeQuant);
    QFETCH(int, holdMs);
    QFETCH(bool, loaded);
    QFETCH(bool, loses);
    QFETCH(int, runMs);
    QFETCH(QString, controller);
    const int64_t period = int64_t(period100us) * 100;
    const int entries = entries_of(Frame(frame));
    const int64_t unitUs = timeQuant == Conf::TimeQuant_2usec ? 2 : 64;
    // The monitor's time and the controller's each read up to a tick early.
    const int64_t tolerance = 64 + unitUs;

    runMs = run_ms(runMs);
    // One message longer than the period on the VXI adapter: the passes between the few
    // looks that find its entry whole are counted at least; the trace may keep few messages,
    // but it keeps the last one sent.
    const bool toldAtMost = controller == QStringLiteral("last") && frame == kLongBroadcast;
    // A machine loaded beyond the test may hold the monitor up so early that it loses
    // messages before the controller's trace kept enough to judge: that run tells nothing of
    // the controller, and another is made.
    constexpr int kMostRuns = 3;
    fixture::ControllerTraceVerdict verdict;
    for (int runs = 1; runs <= kMostRuns; ++runs) {
        QTemporaryDir dir;
        const QString traces = dir.filePath(QStringLiteral("traces"));
        const fixture::TraceScriptRun run = fixture::run_trace_script(
            dir.path(), traces, script_for(controller),
            write_configs(dir.path(), quint32(period100us), Frame(frame), Conf::TimeQuant(timeQuant)), runMs, loaded,
            [holdMs](int) { return holdMs >= 0 ? holdMs : 50 + int(QRandomGenerator::global()->bounded(101)); });
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        const QString monitorFault = monitor_off_the_bus(dir, run, records_of(traces, 4));
        QVERIFY2(monitorFault.isEmpty(), qPrintable(monitorFault));
        verdict = fixture::judge_controller_trace(records_of(traces, 4), records_of(traces, 1), entries, tolerance,
                                                  period, fixture::told_missed_passes(run.printed), toldAtMost);
        qInfo("%s; run %.3f s by the wall clock", qPrintable(verdict.summary), double(run.wallMs) / 1e3);
        if (!verdict.yardstickLost)
            break;
        qWarning("run %d of at most %d: %s", runs, kMostRuns, qPrintable(verdict.failure));
    }
    QVERIFY2(verdict.failure.isEmpty(), qPrintable(verdict.failure));
    if (loses)
        QVERIFY(verdict.lackingPasses > 0);
}

// A counted run ends by itself while the script still waits: the passes its trace lacks are
// told then, before the script stops its devices, and judged as any run's.
void ScriptControllerTraceTest::run_that_ends_before_the_script_tells_its_losses()
{
    constexpr quint32 kPeriod100us = 5; // faster than the trace is read
    constexpr quint32 kPasses = 2000;   // 1 s of the run's 3
    // As in the table: a monitor held up at the start past its stack (a machine loaded beyond
    // the test) leaves nothing to judge the controller's trace against; another run is made.
    constexpr int kMostRuns = 3;
    fixture::TraceScriptRun run;
    std::vector<Record> sent;
    fixture::BusMessages carried;
    fixture::ControllerTraceVerdict verdict;
    for (int runs = 1; runs <= kMostRuns; ++runs) {
        QTemporaryDir dir;
        const QString traces = dir.filePath(QStringLiteral("traces"));
        run = fixture::run_trace_script(
            dir.path(), traces, script_for(QStringLiteral("first")),
            write_configs(dir.path(), kPeriod100us, kFourReceives, Conf::TimeQuant_64usec, kPasses), 3000, false,
            [](int) { return 0; });
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QString failure;
        carried = fixture::read_bus_record(run.busRecord, failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        sent = records_of(traces, 4);
        QVERIFY(!sent.empty());
        const QString monitorFault = monitor_off_the_bus(dir, run, sent);
        QVERIFY2(monitorFault.isEmpty(), qPrintable(monitorFault));
        // The frame ended after about 1 s (a few passes more where the count came late), long
        // before the script stopped it.
        QVERIFY2(sent.back().time - sent.front().time < 2000000, qPrintable(QString::number(sent.back().time)));
        verdict = fixture::judge_controller_trace(sent, records_of(traces, 1), 4, 2 * 64, kPeriod100us * 100,
                                                  fixture::told_missed_passes(run.printed));
        qInfo("%s", qPrintable(verdict.summary));
        if (!verdict.yardstickLost)
            break;
        qWarning("run %d of at most %d: %s", runs, kMostRuns, qPrintable(verdict.failure));
    }
    QVERIFY2(verdict.failure.isEmpty(), qPrintable(verdict.failure));
    QVERIFY(verdict.lackingPasses > 0);
    // The passes the bus carried whole (one more may have been cut short by the stop's reset),
    // by its own record: the monitor may lack some, marked, on a loaded machine. Where the
    // stop came after more than were asked, the console says how many ran.
    const auto ran = int(carried.size() / 4);
    QVERIFY2(ran >= int(kPasses), qPrintable(QString::number(ran)));
    QCOMPARE(fixture::told_passes_beyond_the_limit(run.printed),
             ran > int(kPasses) ? QStringList{QString::number(ran)} : QStringList());
}

TAVRIN_TEST_MAIN(ScriptControllerTraceTest)
#include "tst_script_controller_trace.moc"

// Terminal 5 and a monitor recording their whole traces, both started before a controller that
// sends four receives to terminal 5 every millisecond or every 0.1 ms (passes back to back),
// from a script run of the program with the bus's own record: alone, beside busy loops on every
// core, and held still 50 to 150 ms once a second. Judged against the bus's record of the run:
// each trace holds every message from the first the bus carried, or marks each place that lacks
// some, the first record's too, and the run-overs told at the stop are those places.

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

namespace {

// Terminal 5 on adapter 1, a monitor on adapter 2, a controller on adapter 4, with the
// configurations args[1], args[2], args[0], started in that order.
const char kRoles[] = "[[2, 'RT', 1, 1], [4, 'MM', 2, 2], [1, 'BC', 0, 4]]";

constexpr int kTerminal = 5;
constexpr uint64_t kTickUs = 64; // the default time tag
constexpr int kRunMs = 2500;

// Four receives of two words to terminal 5, subaddresses 1 to 4, every `period100us`; the
// terminal and the monitor on their default settings, their whole traces kept.
QStringList write_configs(const QString& folder, quint32 period100us)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    for (int sa = 1; sa <= 4; ++sa)
        frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(kTerminal, sa, 2, 0), 0x0080, 20));
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = period100us;
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(kTerminal);
    terminal.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&terminal, files[1]);
    MTConfig monitor;
    monitor.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&monitor, files[2]);
    return files;
}

} // namespace

class ScriptTracesOnTheBusTest : public QObject {
    Q_OBJECT
private slots:
    void whole_traces_hold_the_bus_or_mark_it_data();
    void whole_traces_hold_the_bus_or_mark_it();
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
        dir.path(), traces, fixture::devices_script(kRoles), write_configs(dir.path(), quint32(period100us)), kRunMs,
        loaded, fixture::held_now_and_then(held));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QCOMPARE(run.adapters.size(), 3);
    QString failure;
    const fixture::BusMessages sent = fixture::read_bus_record(run.busRecord, failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const std::vector<fixture::TraceRecords> terminals = fixture::whole_traces_in(traces, 2);
    const std::vector<fixture::TraceRecords> monitors = fixture::whole_traces_in(traces, 4);
    QCOMPARE(terminals.size(), size_t(1));
    QCOMPARE(monitors.size(), size_t(1));
    const QString fault = fixture::first_failure(
        dir, run,
        {fixture::judge_on_the_bus(QStringLiteral("terminal"), terminals[0], fixture::seen_by_terminal(sent, kTerminal),
                                   kTickUs, fixture::told_overflows(run.printed, run.adapters[0])),
         fixture::judge_on_the_bus(QStringLiteral("monitor"), monitors[0], sent, kTickUs,
                                   fixture::told_overflows(run.printed, run.adapters[1]))});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

TAVRIN_TEST_MAIN(ScriptTracesOnTheBusTest)
#include "tst_script_traces_on_the_bus.moc"

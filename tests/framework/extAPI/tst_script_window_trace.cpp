// The trace a monitor's window shows while its whole trace is not kept (the ring of its newest
// records, as many as its command stack holds), from script runs of the real program with the
// bus's own record. The monitor has a command stack of 256 entries and a data ring of 512 words;
// terminal 5 answers a controller that sends 32-word messages back to back: a receive, a transmit
// and a transfer from terminal 5 to terminal 7. The first polls after the bus's first message are
// held 40 ms (the library's delay hook in the program), as a loaded machine holds them, so the
// monitor leaves out its first messages, whose data its ring wrote over. The script saves the
// monitor's trace as text 20 times, 3 ms apart, as the run begins, and once more after the stop.
// Every record of every text is a message the bus carried, in the bus's order, at its time; the
// text after the stop ends with the bus's last message. Alone, beside busy loops on every core and
// held still now and then, several runs each.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/test_main.h"
#include "tests/support/trace_texts.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

namespace {

constexpr int kRunMs = 1500;
constexpr int kTextsWhileRunning = 20;
constexpr uint64_t kTickUs = 2;
constexpr int kMonitorStack = 256;
constexpr int kRuns = 3;

// Terminal 5 on adapter 1, the monitor on adapter 2, the controller on adapter 4, started in that
// order; the texts saved into the folder args[3].
const char kScript[] =
    "function ScriptMain(args) {\n"
    "  var roles = [[2, 'RT', 1, 1], [4, 'MM', 2, 2], [1, 'BC', 0, 4]];\n"
    "  var devices = [];\n"
    "  for (var i = 0; i < roles.length; ++i) {\n"
    "    Runtime.log('device ' + i + ': ' + Devices.get_info(roles[i][3]).name);\n"
    "    var device = Devices.open(roles[i][3], roles[i][1]);\n"
    "    device.load_config_from_file(args[roles[i][2]]);\n"
    "    device.run();\n"
    "    devices.unshift(device);\n"
    "  }\n"
    "  var monitor = devices[1];\n"
    "  Runtime.log('running');\n"
    "  for (var k = 0; k < 20; ++k) {\n"
    "    Runtime.wait(3);\n"
    "    monitor.save_trace_as_text(args[3] + '/while' + k + '.txt');\n"
    "  }\n"
    "  Runtime.wait(Number(args[args.length - 1]));\n"
    "  Runtime.log('stopping');\n"
    "  for (var d = 0; d < devices.length; ++d)\n"
    "    devices[d].stop();\n"
    "  monitor.save_trace_as_text(args[3] + '/stopped.txt');\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

QStringList write_configs(const QString& folder)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    bc::AceMsg receive(bc::MsgWords::compose(5, 3, 32, 0), 0x0080, 0);
    for (int w = 0; w < 32; ++w)
        receive.words->data()[w] = quint16(0x0100 + w);
    frame_insert_message(list, list.end(), std::move(receive));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, 2, 32, 1), 0x0080, 0));
    frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose_rt_to_rt(5, 3, 7, 6, 32), 0x0080, 0));
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = 1; // a pass every 0.1 ms: back to back
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(5);
    mko::io::save_device_config(&terminal, files[1]);
    MTConfig monitor;
    monitor.comConf_.timeQuant = Conf::TimeQuant_2usec;
    monitor.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_256;
    monitor.stackSizes_.data = mt::StackSizes::MT_DSTACK_SIZE_512;
    monitor.traceCtrlPref_.saveAll_ = false;
    mko::io::save_device_config(&monitor, files[2]);
    return files;
}

// The records of a monitor's trace saved as text: each one's command word (0 where the record
// shows none) and its time from the first.
bool read_text_records(const QString& file, fixture::TraceRecords& records, QString& failure)
{
    std::vector<fixture::TextRecord> text;
    if (!fixture::read_trace_text(file, text, failure))
        return false;
    records.clear();
    for (const fixture::TextRecord& r : text)
        records.push_back({r.command, r.atUs - text.front().atUs, false});
    return true;
}

} // namespace

class ScriptWindowTraceTest : public QObject {
    Q_OBJECT
private slots:
    void texts_list_what_the_bus_carried_data();
    void texts_list_what_the_bus_carried();
};

void ScriptWindowTraceTest::texts_list_what_the_bus_carried_data()
{
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<bool>("held");   // 50 to 150 ms once a second
    QTest::newRow("first polls held") << false << false;
    QTest::newRow("first polls held, beside busy loops") << true << false;
    QTest::newRow("first polls held, held still") << false << true;
}

void ScriptWindowTraceTest::texts_list_what_the_bus_carried()
{
    QFETCH(bool, loaded);
    QFETCH(bool, held);
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir dir;
        const QString traces = dir.filePath(QStringLiteral("traces"));
        const QString texts = dir.filePath(QStringLiteral("texts"));
        QVERIFY(QDir().mkpath(texts));
        QProcessEnvironment holds;
        // The next three calls: the first polls of the watchers that make them.
        holds.insert(QStringLiteral("TAVRIN_HOLD_AFTER_FIRST_MESSAGE"), QStringLiteral("msp_RetrieveMessage:40000:3"));
        const fixture::TraceScriptRun result =
            fixture::run_trace_script(dir.path(), traces, kScript, write_configs(dir.path()) << texts, kRunMs, loaded,
                                      fixture::held_now_and_then(held), holds);
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QString failure;
        const fixture::BusMessages carried = fixture::read_bus_record(result.busRecord, failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        int listed = 0;
        int judged = 0;
        QStringList names;
        for (int k = 0; k < kTextsWhileRunning; ++k)
            names << QStringLiteral("while%1.txt").arg(k);
        names << QStringLiteral("stopped.txt");
        for (const QString& name : names) {
            fixture::TraceRecords records;
            QVERIFY2(read_text_records(QDir(texts).filePath(name), records, failure), qPrintable(failure));
            QVERIFY(records.size() <= size_t(kMonitorStack));
            const bool stopped = name == QLatin1String("stopped.txt");
            if (stopped)
                QCOMPARE(records.size(), size_t(kMonitorStack)); // the run filled the ring
            if (records.empty())
                continue;
            fixture::NewestRecords how;
            how.lastIsTheBussLast = stopped;
            how.fromTheRunsStart = false;
            how.marksShown = false;
            fixture::Lacking lacking;
            QVERIFY2(fixture::judgeNewestRecords(records, carried, kTickUs, how, lacking, failure),
                     qPrintable(QStringLiteral("run %1, %2: %3").arg(run).arg(name, failure)));
            listed += int(records.size());
            ++judged;
        }
        // What the monitor told at the stop of the messages it lost (at the held polls, where its data
        // ring wrote over words not read yet, and wherever the machine held it).
        const int told = fixture::told_overflows(result.printed, result.adapters.value(1));
        qInfo("run %d: %d texts of the monitor's window trace, %d records, each a message the bus carried; "
              "%d places of loss told",
              run, judged, listed, told);
    }
}

TAVRIN_TEST_MAIN(ScriptWindowTraceTest)
#include "tst_script_window_trace.moc"

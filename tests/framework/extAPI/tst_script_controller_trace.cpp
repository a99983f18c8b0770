// A bus controller's whole trace, recorded by a script run of the tavrin executable beside a
// terminal and a monitor on the simulated bus, while the program is held still now and then
// (as a loaded machine holds it) or the frame comes faster than the trace is read. The
// monitor's trace of the same run is the yardstick: it recorded every message the controller
// sent. The controller's trace keeps them in order with their true times, marks every place
// where it lacks some, and the program tells how many passes it lacks.

#include "framework/core/base/text.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/message.h"
#include "tests/framework/gui/main/program_runs.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// Opens a terminal, a monitor and a controller on the first free adapters able to, loads
// their configurations (args[1], args[2], args[0]) and starts them, lets the controller run
// for args[3] ms, then stops them the other way round: the controller before the monitor.
const char kScript[] =
    "function ScriptMain(args) {\n"
    "  var roles = [[2, 'RT', 1], [4, 'MM', 2], [1, 'BC', 0]];\n"
    "  var devices = [];\n"
    "  for (var i = 0; i < roles.length; ++i) {\n"
    "    var device = Devices.open(Devices.find_device_which_support_such_mode(roles[i][0]), roles[i][1]);\n"
    "    device.load_config_from_file(args[roles[i][2]]);\n"
    "    device.run();\n"
    "    devices.unshift(device);\n"
    "  }\n"
    "  Runtime.log('running');\n"
    "  Runtime.wait(Number(args[3]));\n"
    "  Runtime.log('stopping');\n"
    "  for (var k = 0; k < devices.length; ++k)\n"
    "    devices[k].stop();\n"
    "  return ScriptReturnValue.ExitSuccess;\n"
    "}\n";

constexpr int kEntries = 4;

// Longer than the 64 us timer's period of 4.19 s; a long run by hand (QtTest ends a test
// function after 300 s unless told otherwise):
//   QTEST_FUNCTION_TIMEOUT=1500000 TAVRIN_CONTROLLER_TRACE_SECONDS=600 tst_script_controller_trace
//   "trace_keeps_every_pass_or_marks_it:frame every 10 ms, held still beside busy loops"
int run_ms()
{
    const int seconds = qEnvironmentVariableIntValue("TAVRIN_CONTROLLER_TRACE_SECONDS");
    return seconds > 0 ? seconds * 1000 : 4500;
}

// The configurations the script loads, in `folder`: the controller's (four receives of two
// words to terminal 5, subaddresses 1 to 4, without end, the whole trace kept), the
// terminal's (address 5) and the monitor's (the whole trace kept; a stack of 256 entries,
// the most the adapter's memory holds beside the data: 32 ms of the fastest frame, 640 ms
// of the others).
QStringList write_configs(const QString& folder, quint32 period100us)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    for (int sa = 1; sa <= kEntries; ++sa)
        frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(5, sa, 2, 0), 0x0080, 20));
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = period100us;
    controller.operational.storeWholeTrace = true;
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

struct Record {
    uint16_t command;
    uint64_t time;
    bool marked;
};

// The records of the whole trace of `mode` the program left in `folder`.
std::vector<Record> records_of(const QString& folder, uint16_t mode)
{
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("mkotrace*")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        try {
            trace::FileTrace trace(file, 0);
            if (trace.mode() != mode)
                continue;
            std::vector<Record> records;
            for (unsigned i = 0; i < trace.size(); ++i) {
                trace::Message m;
                if (!trace.message(i, m))
                    return {};
                records.push_back({m.command, m.time, m.isRollOver()});
            }
            return records;
        } catch (const std::exception&) {
            continue; // not a trace file
        }
    }
    return {};
}

// The frame's entry a message of the controller stands for: its subaddress less one.
int entry_of(uint16_t command)
{
    return ((command >> 5) & 0x1F) - 1;
}

// Processes that keep every core busy while they live.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            loops_.push_back(std::make_unique<QProcess>());
            loops_.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
    }
    ~BusyLoops()
    {
        for (auto& loop : loops_) {
            loop->kill();
            loop->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> loops_;
};

// What the controller tells once its run stops, when its trace missed passes.
const QRegularExpression kMissedPasses(QStringLiteral(
    "^Число проходов кадра, пропущенных за время записи трассы: ([1-9][0-9]*)\\. "
    "Не прочитанные сообщения этих проходов потеряны; в трассе место каждой потери видно только по "
    "увеличенному значению ИНТЕРВАЛ следующего сообщения\\.$"));

} // namespace

class ScriptControllerTraceTest : public QObject {
    Q_OBJECT
private slots:
    void trace_keeps_every_pass_or_marks_it_data();
    void trace_keeps_every_pass_or_marks_it();
};

void ScriptControllerTraceTest::trace_keeps_every_pass_or_marks_it_data()
{
    QTest::addColumn<int>("period100us");
    QTest::addColumn<bool>("held_still"); // for 50 to 150 ms once a second
    QTest::addColumn<bool>("loaded");     // beside busy loops on every core
    QTest::addColumn<bool>("loses");      // passes come faster than they are read
    QTest::newRow("frame every 10 ms, held still") << 100 << true << false << false;
    QTest::newRow("frame every 10 ms, held still beside busy loops") << 100 << true << true << false;
    QTest::newRow("frame every 0.5 ms") << 5 << false << false << true;
}

void ScriptControllerTraceTest::trace_keeps_every_pass_or_marks_it()
{
    QFETCH(int, period100us);
    QFETCH(bool, held_still);
    QFETCH(bool, loaded);
    QFETCH(bool, loses);
    const int64_t period = int64_t(period100us) * 100;

    QTemporaryDir dir;
    const QString traces = dir.filePath(QStringLiteral("traces"));
    QVERIFY(QDir().mkpath(traces));
    const QString script = dir.filePath(QStringLiteral("run.js"));
    QVERIFY(fixture::write_file(script, kScript));
    const QStringList configs = write_configs(dir.path(), quint32(period100us));

    QStringList options{QStringLiteral("--sim=on"), QStringLiteral("--temporary-workspace"),
                        QStringLiteral("--tempdir=") + traces, QStringLiteral("--run-script=") + script};
    const int runMs = run_ms();
    for (const QString& arg : configs + QStringList{QString::number(runMs)})
        options << QStringLiteral("--script-arg=") + arg;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), traces); // where windowless devices keep theirs
    fixture::ProgramProcess program(options, dir.filePath(QStringLiteral("log.txt")), dir.path(), environment);
    QCOMPARE(program.next_line(120000), QByteArray("running\n")); // a start-up on a loaded machine may be slow
    QElapsedTimer wall;
    wall.start();
    std::unique_ptr<BusyLoops> busy;
    if (loaded)
        busy = std::make_unique<BusyLoops>(QThread::idealThreadCount());
    QByteArray line;
    for (int waited = 0; (line = program.next_line(1000)) != "stopping\n"; ++waited) {
        QVERIFY2(line.isEmpty(), line.constData());
        QVERIFY2(waited < runMs / 1000 + 60, "the script did not come to its end");
        if (held_still)
            program.hold_still(50 + int(QRandomGenerator::global()->bounded(101)));
    }
    const qint64 wallMs = wall.elapsed();
    const fixture::ProgramResult run = program.wait_for_end(120000);
    busy.reset();
    QVERIFY2(run.finished, run.standard_output.constData());
    QCOMPARE(run.status, 0);

    std::vector<Record> sent = records_of(traces, 4);
    std::vector<Record> kept = records_of(traces, 1);
    QVERIFY(sent.size() > size_t(kEntries));
    QVERIFY(!kept.empty());
    // The yardstick: the monitor recorded the controller's passes whole, from the first, up
    // to a loss of its own (a machine loaded by more than the test may hold it up for
    // longer than its stack lasts at the fastest frame).
    size_t whole = 0;
    while (whole < sent.size() && !sent[whole].marked) {
        QCOMPARE(entry_of(sent[whole].command), int(whole % kEntries));
        ++whole;
    }
    const bool monitorWhole = whole == sent.size();
    if (!monitorWhole) {
        qWarning("the monitor lost messages after %d of %d: compared up to there", int(whole), int(sent.size()));
        sent.resize(whole);
        const uint64_t end = sent.back().time - sent.front().time;
        while (!kept.empty() && kept.back().time + uint64_t(period) > end)
            kept.pop_back();
        QVERIFY(kept.size() > 100);
    }
    const auto sentAt = [&](size_t j) { return int64_t(sent[j].time - sent[0].time); };

    // Each record of the controller is the message sent in the pass its time falls in.
    std::vector<int64_t> index(kept.size());
    uint64_t missedPasses = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const int entry = entry_of(kept[i].command);
        QVERIFY(entry >= 0 && entry < kEntries);
        const int64_t pass = (int64_t(kept[i].time) - sentAt(size_t(entry)) + period / 2) / period;
        index[i] = pass * kEntries + entry;
        QVERIFY2(index[i] >= 0 && index[i] < int64_t(sent.size()),
                 qPrintable(QStringLiteral("record %1 at %2 us was not sent").arg(i).arg(kept[i].time)));
        // Its time is the monitor's, within a frame period.
        QVERIFY2(qAbs(int64_t(kept[i].time) - sentAt(size_t(index[i]))) <= period,
                 qPrintable(QStringLiteral("record %1 at %2 us, sent at %3 us")
                                .arg(i)
                                .arg(kept[i].time)
                                .arg(sentAt(size_t(index[i])))));
        const int64_t firstLost = i == 0 ? 0 : index[i - 1] + 1;
        if (i > 0) {
            QVERIFY2(index[i] > index[i - 1], qPrintable(QStringLiteral("record %1 steps back").arg(i)));
            const int64_t interval = int64_t(kept[i].time - kept[i - 1].time);
            QVERIFY2(interval <= 1000000, qPrintable(QStringLiteral("record %1: %2 us after the one before").arg(i).arg(interval)));
            QVERIFY2(interval * 2 <= period * 3 || kept[i].marked,
                     qPrintable(QStringLiteral("record %1 (entry %2 at %3 us): %4 us after the one before (entry %5), "
                                               "unmarked; message %6 of the run after %7")
                                    .arg(i)
                                    .arg(entry)
                                    .arg(kept[i].time)
                                    .arg(interval)
                                    .arg(entry_of(kept[i - 1].command))
                                    .arg(index[i])
                                    .arg(index[i - 1])));
        }
        // Marked exactly where messages sent are missing before it.
        QVERIFY2(kept[i].marked == (index[i] > firstLost),
                 qPrintable(QStringLiteral("record %1 (entry %2 at %3 us, marked %4): message %5 of the run, %6 expected")
                                .arg(i)
                                .arg(entry)
                                .arg(kept[i].time)
                                .arg(kept[i].marked)
                                .arg(index[i])
                                .arg(firstLost)));
        if (index[i] > firstLost)
            missedPasses += uint64_t((index[i] - 1) / kEntries - firstLost / kEntries + 1);
    }
    // From its first pass to its last, records and the messages missing at the marks are
    // every message the monitor saw. The trace ends with the run: the last poll comes just
    // before the controller's reset (which may wait for a busy processor).
    QVERIFY2(!monitorWhole || sentAt(sent.size() - 1) - int64_t(kept.back().time) < 1000000,
             qPrintable(QStringLiteral("%1 of %2 messages").arg(index.back() + 1).arg(sent.size())));
    QVERIFY(qAbs(int64_t(kept.back().time - kept.front().time) - (sentAt(size_t(index.back())) - sentAt(size_t(index.front()))))
            <= period);
    if (loses)
        QVERIFY(missedPasses > 0);
    int64_t largest = 0;
    size_t marks = 0;
    for (size_t i = 1; i < kept.size(); ++i) {
        largest = qMax(largest, int64_t(kept[i].time - kept[i - 1].time));
        marks += kept[i].marked;
    }
    qInfo("controller %zu messages, %zu marked gaps (%llu passes), largest interval %lld us, span %.3f s; "
          "monitor %zu messages, span %.3f s; run %.3f s by the wall clock",
          kept.size(), marks, static_cast<unsigned long long>(missedPasses), static_cast<long long>(largest),
          double(kept.back().time - kept.front().time) / 1e6, sent.size(), double(sentAt(sent.size() - 1)) / 1e6,
          double(wallMs) / 1e3);

    // The loss is told, once, as it is.
    QStringList told;
    for (const QString& printed : QString::fromLocal8Bit(run.standard_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = kMissedPasses.match(printed);
        if (match.hasMatch())
            told << match.captured(1);
    }
    if (monitorWhole)
        QCOMPARE(told, missedPasses > 0 ? QStringList{QString::number(missedPasses)} : QStringList());
    else
        QVERIFY(told.size() == 1 && told.front().toULongLong() >= missedPasses);
}

TAVRIN_TEST_MAIN(ScriptControllerTraceTest)
#include "tst_script_controller_trace.moc"

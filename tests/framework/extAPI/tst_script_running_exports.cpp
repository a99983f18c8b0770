// The window traces of a controller, terminal 5 and a monitor saved as text again and again while
// they run, and once after the stop, by a script run of the real program with the bus's own record
// and its wall time: every record of every text is a message the bus carried, in the bus's order,
// at the bus's own time of day (the text's times are absolute), and shows the words the bus
// carried in it, or (a terminal's) the superseded mark. The controller sends four receives of 32
// to 29 words (each its own command word), each word of its own, back to back to one subaddress
// of terminal 5, so that every receive writes again the buffer the one before was read from. Alone, beside busy loops on every core,
// held still now and then, and with the watchers held within their reads (the library's delay
// hook), as a loaded machine holds them.
//
// And a controller's whole trace whose times count from a start the machine held or whose first
// record is kept late (the start command held, the watcher held, a frame of one long message back
// to back whose passes are lost until the stop): each record of its file, at its base time plus
// its own, and of its text saved after the stop, at its time of day, stands at the bus's time of
// the message it keeps.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"
#include "tests/support/trace_texts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <vector>

namespace {

constexpr int kTerminal = 5;
constexpr int kSubaddress = 1;
constexpr int kWords = 32;
constexpr int kMessages = 4;
// The 16 us tag: a round of the timer lasts a second, longer than any hold of a poll here, so
// that every step between records is told.
constexpr uint64_t kTickUs = 16;
constexpr int kRuns = 2;
constexpr int kTextsWhileRunning = 40;
// A text's time of day against the bus's: the watcher dates the newest message it read by the
// adapter's timer and the wall clock read around it (a few microseconds apart, some tens on a
// loaded machine, over a hundred in a build with the address sanitizer); a text that lists a ring
// at another moment's base time stands a message's length (600 us or more here) away or more.
constexpr int64_t kToleranceUs = 300;
// A controller's file against the bus: its base time holds whole milliseconds, so its records may
// stand half of one away, and as far again as the watcher's readings of the timer and the wall
// clock may lie apart on a loaded machine. (A base time taken when the first record was kept, or
// from a start command held by the machine, stands milliseconds away or more.)
constexpr int64_t kControllerToleranceUs = 1000;
const QStringList kDevices{QStringLiteral("controller"), QStringLiteral("monitor"), QStringLiteral("terminal")};

// Terminal 5 on adapter 1, the monitor on adapter 2, the controller on adapter 4, started in that
// order; each one's trace saved as text into the folder args[3] every 5 ms while they run, and
// once more after the stop.
const char kRoles[] = "[[2, 'RT', 1, 1], [4, 'MM', 2, 2], [1, 'BC', 0, 4]]";
const char kSavedWhileRunning[] = "  var names = ['controller', 'monitor', 'terminal'];\n"
                                  "  for (var k = 0; k < 40; ++k) {\n"
                                  "    Runtime.wait(5);\n"
                                  "    for (var d = 0; d < devices.length; ++d)\n"
                                  "      devices[d].save_trace_as_text(args[3] + '/' + names[d] + '-' + k + '.txt');\n"
                                  "  }\n";
const char kSavedAfterStop[] = "  for (var e = 0; e < devices.length; ++e)\n"
                               "    devices[e].save_trace_as_text(args[3] + '/' + names[e] + '-stopped.txt');\n";

// The words of receive `k` of the frame: its own in every word.
quint16 word_of(int k, int w)
{
    return quint16(0x1100 * (k + 1) + w);
}

// Window traces all three (none keeps its whole trace), on the 16 us tag; the terminal's and the
// monitor's stacks of 256 entries.
QStringList write_configs(const QString& folder)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    for (int k = 0; k < kMessages; ++k) {
        const int words = kWords - k;
        bc::AceMsg receive(bc::MsgWords::compose(kTerminal, kSubaddress, words, 0), 0x0080, 0);
        for (int w = 0; w < words; ++w)
            receive.words->data()[w] = word_of(k, w);
        frame_insert_message(list, list.end(), std::move(receive));
    }
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = 1; // a pass every 0.1 ms: back to back
    controller.operational.storeWholeTrace = false;
    controller.commonconf.timeQuant = Conf::TimeQuant_16usec;
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(kTerminal);
    terminal.ComConf_->timeQuant = Conf::TimeQuant_16usec;
    terminal.RTConf_->Data.cmdStackSize = 0x4000; // 256 entries
    terminal.traceCtrlPref_.saveAll_ = false;
    mko::io::save_device_config(&terminal, files[1]);
    MTConfig monitor;
    monitor.comConf_.timeQuant = Conf::TimeQuant_16usec;
    monitor.stackSizes_.cmd = mt::StackSizes::MT_CSTACK_SIZE_256;
    monitor.traceCtrlPref_.saveAll_ = false;
    mko::io::save_device_config(&monitor, files[2]);
    return files;
}

// The data words a receive carried: as many as its command word says after it (the terminal's
// status word follows them).
std::vector<uint16_t> carried_data(const fixture::BusMessage& message)
{
    const size_t count = (message.command & 0x1F) == 0 ? 32 : message.command & 0x1F;
    return message.words.size() > count
               ? std::vector<uint16_t>(message.words.begin() + 1, message.words.begin() + 1 + ptrdiff_t(count))
               : std::vector<uint16_t>();
}

// How far a text's records stand from the bus's times (microseconds, record minus bus).
struct Offsets {
    int64_t least = INT64_MAX;
    int64_t most = INT64_MIN;
    void add(int64_t us)
    {
        least = qMin(least, us);
        most = qMax(most, us);
    }
};

// Where the texts of one device listed each message of the bus (its index in the bus's record),
// as a time of day: every text that lists it lists it at the same time.
using ListedAt = std::map<size_t, int64_t>;

// Every record of `records` against the bus's record (`sent`, its time 0 at `wallAtBusZeroUs`): a
// message the bus carried, in its order (the last the bus's last when `stopped`), at its time of
// day within `toleranceUs` (where `absolute`: a controller's watcher held within its reads may
// time the step after passes it lost some hundreds of microseconds off, which every later text
// then shows alike), at the time the texts before listed it (`listedAt`), with the words it
// carried or, where `hidden` may be, none shown. An empty text when all holds.
QString judge_text(const std::vector<fixture::TextRecord>& records, const fixture::BusMessages& sent, int64_t wallAtBusZeroUs,
                   bool stopped, bool hidden, bool absolute, int64_t toleranceUs, ListedAt& listedAt, Offsets& offsets,
                   int& hiddenCount)
{
    fixture::TraceRecords relative;
    for (const fixture::TextRecord& r : records)
        relative.push_back({r.command, r.atUs - records.front().atUs, false});
    // The bus repeats its frame: a text read while the bus runs ends with the bus's latest message
    // of its last record's command word up to that record's time of day (a frame later, some 2.6 ms,
    // is another; a wrong time of day is told below).
    fixture::BusMessages upTo = sent;
    while (!stopped && !upTo.empty() && wallAtBusZeroUs + upTo.back().startUs > records.back().atUs + toleranceUs)
        upTo.pop_back();
    fixture::NewestRecords how;
    how.lastIsTheBussLast = stopped;
    how.fromTheRunsStart = false;
    how.marksShown = false;
    fixture::Lacking lacking;
    QString failure;
    std::vector<size_t> carriedBy;
    if (!fixture::judgeNewestRecords(relative, upTo, kTickUs, how, lacking, failure, &carriedBy))
        return failure;
    for (size_t i = 0; i < records.size(); ++i) {
        const fixture::BusMessage& message = upTo[carriedBy[i]];
        const int64_t offset = records[i].atUs - (wallAtBusZeroUs + message.startUs);
        offsets.add(offset);
        if (absolute && qAbs(offset) > toleranceUs)
            return QStringLiteral("record %1 (the bus's message %2) stands %3 us from the bus's time")
                .arg(i).arg(carriedBy[i]).arg(offset);
        const auto before = listedAt.emplace(carriedBy[i], records[i].atUs).first;
        if (qAbs(before->second - records[i].atUs) > int64_t(kTickUs))
            return QStringLiteral("record %1 (the bus's message %2) stands %3 us from where a text before listed it")
                .arg(i).arg(carriedBy[i]).arg(records[i].atUs - before->second);
        if (hidden && records[i].words.empty()) {
            ++hiddenCount;
            continue;
        }
        if (records[i].words != carried_data(message))
            return QStringLiteral("record %1 (the bus's message %2) shows %3 words from %4, the bus carried %5 from %6")
                .arg(i).arg(carriedBy[i]).arg(records[i].words.size())
                .arg(records[i].words.empty() ? 0 : records[i].words.front(), 4, 16, QLatin1Char('0'))
                .arg(carried_data(message).size())
                .arg(carried_data(message).empty() ? 0 : carried_data(message).front(), 4, 16, QLatin1Char('0'));
    }
    return QString();
}

// Frames of a controller alone, broadcast (no terminal answers them).
enum ControllerFrame {
    kSynchronize,       // a synchronize
    kSynchronizeAndTwo, // a synchronize and a receive of 2 words
    kThirtyTwoWords,    // a receive of 32 words, 680 us: every 0.1 ms, passes back to back
};

// A controller alone, keeping its whole trace (`whole`) or its window's: `frame` every `period100us`, on
// the 2 or 4 us tag.
QStringList write_controller_config(const QString& folder, ControllerFrame frame, quint32 period100us, int tickUs,
                                    bool whole)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    const auto add = [&list](std::unique_ptr<bc::MsgWords> words) {
        frame_insert_message(list, list.end(), bc::AceMsg(std::move(words), 0x0080, 0));
    };
    if (frame == kThirtyTwoWords) {
        add(bc::MsgWords::compose(31, 1, 32, 0));
    } else {
        add(bc::MsgWords::compose(31, 0, 1, 1));
        if (frame == kSynchronizeAndTwo)
            add(bc::MsgWords::compose(31, 1, 2, 0));
    }
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = period100us;
    controller.operational.storeWholeTrace = whole;
    controller.commonconf.timeQuant = tickUs == 4 ? Conf::TimeQuant_4usec : Conf::TimeQuant_2usec;
    mko::io::save_device_config(&controller, files[0]);
    return files;
}

// The controller's start command (register 3 written 0xA) in the adapter library's call log:
// which call of msp_WriteReg it is, and the library's time (microseconds) of the call made before
// it in the same thread and of its own end; 0 where the log holds none.
struct StartCommand {
    int nth = 0;
    uint64_t beforeUs = 0;
    uint64_t endUs = 0;
};

StartCommand start_command_in(const QString& callLog)
{
    StartCommand found;
    QFile log(callLog);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return found;
    static const QRegularExpression line(QStringLiteral("^[0-9]+ ([0-9]+) ([0-9]+) (msp_[A-Za-z]+)\\((.*)\\) = "));
    static const QRegularExpression startCommand(QStringLiteral("^[0-9]+, 3, 0xA$"));
    std::map<QString, uint64_t> lastOfThread;
    int writes = 0;
    while (!log.atEnd()) {
        const QRegularExpressionMatch call = line.match(QString::fromLatin1(log.readLine()));
        if (!call.hasMatch())
            continue;
        const uint64_t atUs = call.captured(2).toULongLong();
        if (call.captured(3) == QLatin1String("msp_WriteReg")) {
            ++writes;
            if (startCommand.match(call.captured(4)).hasMatch()) {
                found.nth = writes;
                found.beforeUs = lastOfThread[call.captured(1)];
                found.endUs = atUs;
                return found;
            }
        }
        lastOfThread[call.captured(1)] = atUs;
    }
    return found;
}

// A script run of the program (trace_script_run.h: `held` 50 to 150 ms once a second; `readsHeld`,
// where given, the library's holds once the bus began, TAVRIN_HOLD_AFTER_FIRST_MESSAGE) with the
// bus's own record of it, the bus's time 0 at `wallAtBusZeroUs`; `failure` where either failed.
struct RecordedRun {
    QString failure;
    fixture::BusMessages sent;
    int64_t wallAtBusZeroUs = 0;
};

RecordedRun run_recorded(const QString& folder, const QString& traces, const QByteArray& script,
                         const QStringList& arguments, int runMs, bool loaded, bool held, const QString& readsHeld,
                         const QProcessEnvironment& more = QProcessEnvironment())
{
    QProcessEnvironment holds = more;
    if (!readsHeld.isEmpty())
        holds.insert(QStringLiteral("TAVRIN_HOLD_AFTER_FIRST_MESSAGE"), readsHeld);
    const fixture::TraceScriptRun result = fixture::run_trace_script(folder, traces, script, arguments, runMs, loaded,
                                                                     fixture::held_now_and_then(held), holds);
    RecordedRun run;
    run.failure = result.failure;
    if (run.failure.isEmpty())
        run.sent = fixture::read_bus_record(result.busRecord, run.failure);
    if (run.failure.isEmpty())
        fixture::read_bus_wall_origin(result.busRecord, run.wallAtBusZeroUs, run.failure);
    return run;
}

} // namespace

class ScriptRunningExportsTest : public QObject {
    Q_OBJECT
private slots:
    void texts_while_running_stand_at_the_buss_times_data();
    void texts_while_running_stand_at_the_buss_times();
    void controller_trace_stands_at_the_buss_times_data();
    void controller_trace_stands_at_the_buss_times();
};

void ScriptRunningExportsTest::texts_while_running_stand_at_the_buss_times_data()
{
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<bool>("held");   // 50 to 150 ms once a second
    QTest::addColumn<QString>("readsHeld"); // TAVRIN_HOLD_AFTER_FIRST_MESSAGE, where the watchers are held
    QTest::newRow("alone") << false << false << QString();
    QTest::newRow("beside busy loops") << true << false << QString();
    QTest::newRow("held still") << false << true << QString();
    // 300 reads of a stack entry held 2 ms each: within the batches of the terminal and the monitor.
    QTest::newRow("watchers held within their reads") << false << false << QStringLiteral("msp_RetrieveMessage:2000:300");
    QTest::newRow("watchers held within their reads, beside busy loops")
        << true << false << QStringLiteral("msp_RetrieveMessage:2000:300");
}

void ScriptRunningExportsTest::texts_while_running_stand_at_the_buss_times()
{
    QFETCH(bool, loaded);
    QFETCH(bool, held);
    QFETCH(QString, readsHeld);
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir dir;
        const QString traces = dir.filePath(QStringLiteral("traces"));
        const QString texts = dir.filePath(QStringLiteral("texts"));
        QVERIFY(QDir().mkpath(texts));
        const RecordedRun recorded =
            run_recorded(dir.path(), traces, fixture::devices_script(kRoles, kSavedWhileRunning, kSavedAfterStop),
                         write_configs(dir.path()) << texts, 300, loaded, held, readsHeld);
        QVERIFY2(recorded.failure.isEmpty(), qPrintable(recorded.failure));
        const fixture::BusMessages& sent = recorded.sent;
        const int64_t wallAtBusZeroUs = recorded.wallAtBusZeroUs;
        QString failure;

        for (const QString& device : kDevices) {
            QStringList names;
            for (int k = 0; k < kTextsWhileRunning; ++k)
                names << QStringLiteral("%1-%2.txt").arg(device).arg(k);
            names << QStringLiteral("%1-stopped.txt").arg(device);
            Offsets offsets;
            ListedAt listedAt;
            int listed = 0;
            int hidden = 0;
            for (const QString& name : names) {
                std::vector<fixture::TextRecord> records;
                QVERIFY2(fixture::read_trace_text(QDir(texts).filePath(name), records, failure), qPrintable(failure));
                const bool stopped = name.endsWith(QLatin1String("stopped.txt"));
                if (stopped)
                    QVERIFY2(!records.empty(), qPrintable(name));
                if (records.empty())
                    continue;
                // Every message of the frame is a receive by terminal 5: the bus's messages are all
                // the terminal's and the monitor's, and the controller's.
                failure = judge_text(records, sent, wallAtBusZeroUs, stopped, device == QLatin1String("terminal"),
                                     readsHeld.isEmpty(), kToleranceUs, listedAt, offsets, hidden);
                QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("run %1, %2: %3").arg(run).arg(name, failure)));
                listed += int(records.size());
            }
            qInfo("run %d, %s: %d records in %d texts, %d with their words hidden, %lld to %lld us from the bus's "
                  "times",
                  run, qPrintable(device), listed, int(names.size()), hidden, static_cast<long long>(offsets.least),
                  static_cast<long long>(offsets.most));
        }
    }
}

void ScriptRunningExportsTest::controller_trace_stands_at_the_buss_times_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("period100us");
    QTest::addColumn<int>("tickUs");
    QTest::addColumn<int>("runMs");
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<bool>("held");   // 50 to 150 ms once a second
    QTest::addColumn<QString>("readsHeld"); // TAVRIN_HOLD_AFTER_FIRST_MESSAGE: the watcher's first poll
    QTest::addColumn<int>("startHeldMs");   // the library holds the start command so long
    QTest::addColumn<bool>("whole");        // the whole trace kept, else the window's
    QTest::addColumn<int>("endLateMs");     // the script ends so long after its stop, the library left alone
    // The watcher's next look at the adapter's registers once the bus began: its first record is
    // kept some 100 ms late (less than a round of the 2 us timer, 131 ms, which it could not tell),
    // or 300 ms, more than a round.
    const QString firstReadHeld = QStringLiteral("msp_ReadReg:100000:1");
    const QString firstReadHeldLong = QStringLiteral("msp_ReadReg:300000:1");
    for (const int period : {1, 10}) {
        const char* frame = period == 1 ? "every 0.1 ms" : "every 1 ms";
        QTest::addRow("%s", frame) << int(kSynchronize) << period << 2 << 800 << false << false << QString() << 0 << true << 0;
        QTest::addRow("%s, the first poll held 100 ms", frame)
            << int(kSynchronize) << period << 2 << 800 << false << false << firstReadHeld << 0 << true << 0;
        QTest::addRow("%s, the first poll held 100 ms, beside busy loops", frame)
            << int(kSynchronize) << period << 2 << 800 << true << false << firstReadHeld << 0 << true << 0;
        QTest::addRow("%s, held still", frame) << int(kSynchronize) << period << 2 << 800 << false << true << QString() << 0 << true << 0;
    }
    QTest::newRow("every 1 ms, the first poll held 300 ms")
        << int(kSynchronize) << 10 << 2 << 800 << false << false << firstReadHeldLong << 0 << true << 0;
    QTest::newRow("every 1 ms, the first poll held 300 ms, beside busy loops")
        << int(kSynchronize) << 10 << 2 << 800 << true << false << firstReadHeldLong << 0 << true << 0;
    // The start command held less and more than half a round of the timer (65.5 ms on the 2 us
    // tag, 131 ms on the 4 us tag): the controller's timer starts only once it is given.
    for (const int tick : {2, 4}) {
        for (const int holdMs : tick == 2 ? std::vector<int>{40, 100} : std::vector<int>{100, 200})
            QTest::addRow("two messages every 1 ms, %d us tag, the start command held %d ms", tick, holdMs)
                << int(kSynchronizeAndTwo) << 10 << tick << 800 << false << false << QString() << holdMs << true << 0;
    }
    QTest::newRow("two messages every 1 ms, 2 us tag, the start command held 100 ms, beside busy loops")
        << int(kSynchronizeAndTwo) << 10 << 2 << 800 << true << false << QString() << 100 << true << 0;
    QTest::newRow("two messages every 1 ms, 2 us tag, the start command held 100 ms, held still")
        << int(kSynchronizeAndTwo) << 10 << 2 << 1500 << false << true << QString() << 100 << true << 0;
    // Passes back to back whose entry is always being written again when a poll reads it: the one
    // record is kept at the stop, its time counted from the start the polls placed while it ran.
    QTest::newRow("32 words back to back for 0.8 s") << int(kThirtyTwoWords) << 1 << 2 << 800 << false << false << QString() << 0 << true << 0;
    QTest::newRow("32 words back to back for 2 s, 4 us tag")
        << int(kThirtyTwoWords) << 1 << 4 << 2000 << false << false << QString() << 0 << true << 0;
    QTest::newRow("32 words back to back for 2 s, 4 us tag, beside busy loops")
        << int(kThirtyTwoWords) << 1 << 4 << 2000 << true << false << QString() << 0 << true << 0;
    // The window's trace, as its text after the stop lists it: the one record kept at the stop, and
    // a start command held.
    QTest::newRow("32 words back to back for 0.8 s, the window's trace")
        << int(kThirtyTwoWords) << 1 << 2 << 800 << false << false << QString() << 0 << false << 0;
    QTest::newRow("two messages every 1 ms, 2 us tag, the start command held 100 ms, the window's trace")
        << int(kSynchronizeAndTwo) << 10 << 2 << 800 << false << false << QString() << 100 << false << 0;
    // Nothing calls the adapter library for 3 s after the stop, as on a machine that gives the
    // program's end no time: the adapters' clocks run on with the machine's all the same.
    QTest::newRow("every 1 ms, the end 3 s after the stop")
        << int(kSynchronize) << 10 << 2 << 800 << false << false << QString() << 0 << true << 3000;
}

// Each record of the controller's file, at the file's base time plus its own time, and of the text
// the script saves after the stop (of the file, or of the window's trace), at the time of day it
// shows, stands where the bus carried its message: the base time is when the controller's times begin, its start, however late the
// watcher kept its first record or the machine gave the start command. A row whose watcher is held
// runs again (a few times at most) where its hold came only after the first record was kept,
// until the first record kept is one the bus carried 50 ms or more after its first; a row whose
// start command is held finds which call of the library gives it in a run of its own first, and
// judges only a run whose library's call log shows that call held.
void ScriptRunningExportsTest::controller_trace_stands_at_the_buss_times()
{
    QFETCH(int, frame);
    QFETCH(int, period100us);
    QFETCH(int, tickUs);
    QFETCH(int, runMs);
    QFETCH(bool, loaded);
    QFETCH(bool, held);
    QFETCH(QString, readsHeld);
    QFETCH(int, startHeldMs);
    QFETCH(bool, whole);
    QFETCH(int, endLateMs);
    const QByteArray afterStop = QByteArray("  devices[0].save_trace_as_text(args[1]);\n") +
                                 (endLateMs > 0 ? "  Runtime.wait(" + QByteArray::number(endLateMs) + ");\n" : "");
    const QByteArray script = fixture::devices_script("[[1, 'BC', 0, 4]]", "", afterStop.constData());
    int startCommandCall = 0;
    if (startHeldMs > 0) {
        QTemporaryDir dir;
        QProcessEnvironment logged;
        const QString callLog = dir.filePath(QStringLiteral("calls.log"));
        logged.insert(QStringLiteral("TAVRIN_CALL_LOG"), callLog);
        const RecordedRun probe = run_recorded(
            dir.path(), dir.filePath(QStringLiteral("traces")), script,
            write_controller_config(dir.path(), ControllerFrame(frame), quint32(period100us), tickUs, whole)
                << dir.filePath(QStringLiteral("text.txt")),
            100, false, false, QString(), logged);
        QVERIFY2(probe.failure.isEmpty(), qPrintable(probe.failure));
        startCommandCall = start_command_in(callLog).nth;
        QVERIFY2(startCommandCall > 0, "no start command in the library's call log");
    }
    // The one held read goes to whichever thread reads first once the hold is armed: the
    // controller's own polling thread takes it as often as the watcher does, and on a loaded
    // machine the hold may be armed only after the watcher kept its first record.
    constexpr int kTries = 10;
    bool judged = false;
    for (int attempt = 0; attempt < kTries && !judged; ++attempt) {
        QTemporaryDir dir;
        const QString traces = dir.filePath(QStringLiteral("traces"));
        const QString text = dir.filePath(QStringLiteral("text.txt"));
        const QString callLog = dir.filePath(QStringLiteral("calls.log"));
        QProcessEnvironment startHeld;
        if (startHeldMs > 0) {
            startHeld.insert(QStringLiteral("TAVRIN_HOLD_CALL"),
                             QStringLiteral("msp_WriteReg:%1:%2").arg(startHeldMs * 1000).arg(startCommandCall));
            startHeld.insert(QStringLiteral("TAVRIN_CALL_LOG"), callLog);
        }
        const RecordedRun recorded = run_recorded(
            dir.path(), traces, script,
            write_controller_config(dir.path(), ControllerFrame(frame), quint32(period100us), tickUs, whole) << text,
            runMs,
            loaded, held, readsHeld, startHeld);
        QVERIFY2(recorded.failure.isEmpty(), qPrintable(recorded.failure));
        const fixture::BusMessages& sent = recorded.sent;
        const int64_t wallAtBusZeroUs = recorded.wallAtBusZeroUs;
        QString failure;

        std::vector<fixture::TextRecord> shown;
        QVERIFY2(fixture::read_trace_text(text, shown, failure), qPrintable(failure));
        QVERIFY(!shown.empty());
        // The file's records from the run's start; a window's, as its text lists them, the newest.
        std::vector<qint64> baseMs;
        fixture::TraceRecords kept;
        fixture::Lacking lacking;
        std::vector<size_t> carriedBy;
        if (whole) {
            const std::vector<fixture::TraceRecords> controllers = fixture::whole_traces_in(traces, 1, &baseMs);
            QCOMPARE(controllers.size(), size_t(1));
            kept = controllers[0];
            QVERIFY2(fixture::judgeFromTheRunsStart(kept, sent, uint64_t(tickUs), lacking, failure, &carriedBy),
                     qPrintable(failure));
        } else {
            for (const fixture::TextRecord& r : shown)
                kept.push_back({r.command, r.atUs - shown.front().atUs, false});
            fixture::NewestRecords how;
            how.fromTheRunsStart = false;
            how.marksShown = false;
            QVERIFY2(fixture::judgeNewestRecords(kept, sent, uint64_t(tickUs), how, lacking, failure, &carriedBy),
                     qPrintable(failure));
        }
        QCOMPARE(shown.size(), kept.size());
        Offsets inFile;
        Offsets inText;
        for (size_t i = 0; i < kept.size(); ++i) {
            const int64_t busUs = wallAtBusZeroUs + sent[carriedBy[i]].startUs;
            if (whole) {
                const int64_t offset = baseMs[0] * 1000 + kept[i].time - busUs;
                inFile.add(offset);
                QVERIFY2(qAbs(offset) <= kControllerToleranceUs,
                         qPrintable(QStringLiteral("record %1 (the bus's message %2) stands %3 us from the bus's time")
                                        .arg(i).arg(carriedBy[i]).arg(offset)));
            }
            QCOMPARE(shown[i].command, kept[i].command);
            const int64_t shownOffset = shown[i].atUs - busUs;
            inText.add(shownOffset);
            QVERIFY2(qAbs(shownOffset) <= kControllerToleranceUs,
                     qPrintable(QStringLiteral("the text shows record %1 (the bus's message %2) %3 us from the bus's "
                                               "time")
                                    .arg(i).arg(carriedBy[i]).arg(shownOffset)));
        }
        const int64_t firstKeptAfterUs = sent[carriedBy[0]].startUs - sent[0].startUs;
        judged = readsHeld.isEmpty() || firstKeptAfterUs >= 50000;
        if (startHeldMs > 0) {
            // The call before the start command ended before the hold began.
            const StartCommand start = start_command_in(callLog);
            QCOMPARE(start.nth, startCommandCall);
            QVERIFY2(start.endUs - start.beforeUs >= uint64_t(startHeldMs) * 1000,
                     qPrintable(QStringLiteral("the start command came %1 us after the call before it")
                                    .arg(start.endUs - start.beforeUs)));
        }
        if (!whole)
            inFile = inText; // the text is the window's
        qInfo("%d records of %d bus messages, the first kept %lld us after the bus's first; %lld to %lld us from "
              "the bus's times in the %s, %lld to %lld in the text",
              int(kept.size()), int(sent.size()), static_cast<long long>(firstKeptAfterUs),
              static_cast<long long>(inFile.least), static_cast<long long>(inFile.most), whole ? "file" : "window",
              static_cast<long long>(inText.least), static_cast<long long>(inText.most));
    }
    QVERIFY2(judged, "the hold never came before the first record was kept");
}

TAVRIN_TEST_MAIN(ScriptRunningExportsTest)
#include "tst_script_running_exports.moc"

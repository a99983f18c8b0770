// A controller stopped by a script while its frame runs: the stop's reset cuts the pass in
// progress, or the pass about to begin, before it goes out. Its trace (the whole trace's file
// and its text, or the window's text) lists only messages the bus carried, each with the words
// and the terminal's answer the bus carried in it, the last one the bus's last, every one at the
// same offset from the bus; nothing of a pass the reset cut. Judged record by record against the
// emulated bus's own record of the run (tavrin_bus_recorded), the file's records by their time
// tags, alone and beside busy loops on every core, at periods of 0.1 to 1 ms with two and four
// messages and several time tags, with the whole trace kept and without.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"
#include "tests/support/trace_texts.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

namespace {

constexpr int kTerminal = 5;
// Runs of a row: where the stop's reset falls against the passes differs from run to run.
constexpr int kRuns = 4;
constexpr int kRunMs = 400;
// A record's time of day in a text against the bus's: within the whole trace's millisecond base
// (a file keeps its base to the millisecond) and the readings' spread on a loaded machine.
constexpr int64_t kToleranceUs = 1300;
// The same for the window's trace, whose base keeps microseconds: the watcher's readings of the
// timer and the wall clock, a few microseconds apart, some tens on a loaded machine, over a
// hundred in a build with the address sanitizer.
constexpr int64_t kWindowToleranceUs = 300;

// Terminal 5 on adapter 1 and the controller on adapter 4 (or on the last adapter, the VXI one,
// which keeps no count of a frame's passes), started in that order; the script stops the
// controller first and then saves its trace as text into args[2].
const char kRoles[] = "[[2, 'RT', 1, 1], [1, 'BC', 0, 4]]";
const char kRolesOnVxi[] = "[[2, 'RT', 1, 1], [1, 'BC', 0, 'last']]";
const char kSavedAfterStop[] = "  devices[0].save_trace_as_text(args[2]);\n";

// `messages` receives of two words to terminal 5 (2822, 2842, 2862, 2882) every `period100us`,
// on the timer unit `tickUs`, the whole trace kept or the window's; the terminal on the same unit.
QStringList write_configs(const QString& folder, int messages, quint32 period100us, int tickUs, bool whole)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt5.rtcfg")};
    const Conf::TimeQuant quant = tickUs == 2    ? Conf::TimeQuant_2usec
                                  : tickUs == 16 ? Conf::TimeQuant_16usec
                                                 : Conf::TimeQuant_64usec;
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    for (int sa = 1; sa <= messages; ++sa) {
        bc::AceMsg receive(bc::MsgWords::compose(kTerminal, sa, 2, 0), 0x0080, 0);
        receive.words->data()[0] = quint16(0x1000 * sa + 1);
        receive.words->data()[1] = quint16(0x1000 * sa + 2);
        frame_insert_message(list, list.end(), std::move(receive));
    }
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = period100us;
    controller.operational.storeWholeTrace = whole;
    controller.commonconf.timeQuant = quant;
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(kTerminal);
    terminal.ComConf_->timeQuant = quant;
    terminal.traceCtrlPref_.saveAll_ = false;
    mko::io::save_device_config(&terminal, files[1]);
    return files;
}

// A record's words against the bus's message it stands for: the data words the controller sent
// and the status word the terminal answered with. An empty text when they agree.
QString words_against_the_bus(const trace::Message& record, const fixture::BusMessage& message)
{
    const size_t count = record.dataWordCount();
    // The bus carried the command word, the data words and the answer.
    if (message.words.size() != count + 2)
        return QStringLiteral("shows %1 data words, the bus carried %2 words").arg(count).arg(message.words.size());
    for (size_t w = 0; w < count; ++w)
        if (record.data[w] != message.words[w + 1])
            return QStringLiteral("shows data word %1 as %2, the bus carried %3")
                .arg(w).arg(record.data[w], 4, 16, QLatin1Char('0')).arg(message.words[w + 1], 4, 16, QLatin1Char('0'));
    if (record.status != message.words.back())
        return QStringLiteral("shows the answer %1, the bus carried %2")
            .arg(record.status, 4, 16, QLatin1Char('0')).arg(message.words.back(), 4, 16, QLatin1Char('0'));
    return QString();
}

} // namespace

class ScriptControllerStopTest : public QObject {
    Q_OBJECT
private slots:
    void trace_ends_with_the_buss_last_message_data();
    void trace_ends_with_the_buss_last_message();
};

void ScriptControllerStopTest::trace_ends_with_the_buss_last_message_data()
{
    QTest::addColumn<int>("messages"); // receives a pass
    QTest::addColumn<int>("period100us");
    QTest::addColumn<int>("tickUs");
    QTest::addColumn<bool>("whole");  // the whole trace kept, else the window's
    QTest::addColumn<bool>("loaded"); // beside busy loops on every core
    QTest::addColumn<bool>("vxi");    // the controller on the adapter without a pass count
    for (const bool whole : {true, false}) {
        const char* kept = whole ? "whole trace" : "window's trace";
        for (const int period : {3, 1, 10})
            for (const int tick : {16, 2}) {
                if (period == 1 && tick == 2)
                    continue;
                QTest::addRow("%s, every %d.%d ms, %d us tag", kept, period / 10, period % 10, tick)
                    << 2 << period << tick << whole << false << false;
            }
        QTest::addRow("%s, every 0.3 ms, 64 us tag", kept) << 2 << 3 << 64 << whole << false << false;
        QTest::addRow("%s, every 0.3 ms, 16 us tag, beside busy loops", kept) << 2 << 3 << 16 << whole << true << false;
        // A pass every 0.2 to 1 ms: the polls, a millisecond apart, keep only some passes, and
        // the stop cuts a pass at any of its messages.
        for (const int period : {2, 5})
            QTest::addRow("%s, every 0.%d ms, 16 us tag", kept, period) << 2 << period << 16 << whole << false << false;
        for (const int period : {2, 3, 10})
            QTest::addRow("%s, four messages every %d.%d ms, 16 us tag", kept, period / 10, period % 10)
                << 4 << period << 16 << whole << false << false;
        QTest::addRow("%s, four messages every 0.2 ms, 16 us tag, beside busy loops", kept)
            << 4 << 2 << 16 << whole << true << false;
        for (const bool loaded : {false, true})
            for (const int messages : {2, 4})
                QTest::addRow("%s, VXI adapter, %s every 0.3 ms, 16 us tag%s", kept,
                              messages == 2 ? "two messages" : "four messages", loaded ? ", beside busy loops" : "")
                    << messages << 3 << 16 << whole << loaded << true;
    }
}

// The script stops the controller while its frame runs; its trace is judged from the end, where
// the stop cut it: the last record is the bus's last message, each record before a message the bus
// carried before the one after it, at its time and, in the file, at its time tag (a pass repeats
// its words: only the tags tell one pass from the next), with its words and its answer. The text
// shows every record at one offset from the bus, within a tick.
void ScriptControllerStopTest::trace_ends_with_the_buss_last_message()
{
    QFETCH(int, messages);
    QFETCH(int, period100us);
    QFETCH(int, tickUs);
    QFETCH(bool, whole);
    QFETCH(bool, loaded);
    QFETCH(bool, vxi);
    const QByteArray script = fixture::devices_script(vxi ? kRolesOnVxi : kRoles, "", kSavedAfterStop);
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir dir;
        const QString traces = dir.filePath(QStringLiteral("traces"));
        const QString text = dir.filePath(QStringLiteral("controller.txt"));
        const fixture::TraceScriptRun result =
            fixture::run_trace_script(dir.path(), traces, script,
                                      write_configs(dir.path(), messages, quint32(period100us), tickUs, whole) << text,
                                      kRunMs,
                                      loaded, fixture::held_now_and_then(false));
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QString failure;
        const fixture::BusMessages sent = fixture::read_bus_record(result.busRecord, failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        int64_t wallAtBusZeroUs = 0;
        QVERIFY2(fixture::read_bus_wall_origin(result.busRecord, wallAtBusZeroUs, failure), qPrintable(failure));
        std::vector<fixture::TextRecord> shown;
        QVERIFY2(fixture::read_trace_text(text, shown, failure), qPrintable(failure));
        QVERIFY(!shown.empty());

        fixture::TraceRecords kept;
        std::vector<trace::Message> records;
        fixture::Lacking lacking;
        std::vector<size_t> carriedBy;
        fixture::NewestRecords how;
        if (whole) {
            const std::vector<std::vector<trace::Message>> files = fixture::whole_trace_messages_in(traces, 1);
            QCOMPARE(files.size(), size_t(1));
            records = files[0];
            kept = fixture::records_of(records);
            // Its timer starts with its first message on the bus.
            how.tagUnitUs = tickUs;
            how.tagZeroUs = sent.front().startUs;
        } else {
            // The window's ring, as its text lists it: the newest records, their marks not shown.
            for (const fixture::TextRecord& r : shown)
                kept.push_back({r.command, r.atUs - shown.front().atUs, false});
            how.fromTheRunsStart = false;
            how.marksShown = false;
        }
        QVERIFY2(fixture::judgeNewestRecords(kept, sent, uint64_t(tickUs), how, lacking, failure, &carriedBy),
                 qPrintable(QStringLiteral("run %1: %2").arg(run).arg(failure)));
        QCOMPARE(shown.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            const fixture::BusMessage& message = sent[carriedBy[i]];
            QCOMPARE(shown[i].command, kept[i].command);
            if (whole) {
                failure = words_against_the_bus(records[i], message);
                QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("run %1, record %2 (the bus's message %3): %4")
                                                           .arg(run).arg(i).arg(carriedBy[i]).arg(failure)));
            }
            const std::vector<uint16_t> data(message.words.begin() + 1, message.words.end() - 1);
            QVERIFY2(shown[i].words == data,
                     qPrintable(QStringLiteral("run %1: the text's record %2 shows other words than the bus's message %3")
                                    .arg(run).arg(i).arg(carriedBy[i])));
            const int64_t offset = shown[i].atUs - (wallAtBusZeroUs + message.startUs);
            QVERIFY2(qAbs(offset) <= (whole ? kToleranceUs : kWindowToleranceUs),
                     qPrintable(QStringLiteral("run %1: the text shows record %2 (the bus's message %3) %4 us from the "
                                               "bus's time")
                                    .arg(run).arg(i).arg(carriedBy[i]).arg(offset)));
            // Every record at the offset of the first, whatever the base's rounding: a tick apart
            // at most, as the tags place them.
            const int64_t firstOffset = shown[0].atUs - (wallAtBusZeroUs + sent[carriedBy[0]].startUs);
            QVERIFY2(qAbs(offset - firstOffset) <= tickUs,
                     qPrintable(QStringLiteral("run %1: the text shows record %2 (the bus's message %3) %4 us from the "
                                               "bus's time, record 0 %5 us")
                                    .arg(run).arg(i).arg(carriedBy[i]).arg(offset).arg(firstOffset)));
        }
        qInfo("run %d: %d records of %d bus messages, the bus's last at %lld us, the text %lld us from the bus", run,
              int(kept.size()), int(sent.size()), static_cast<long long>(sent.back().startUs),
              static_cast<long long>(shown[0].atUs - (wallAtBusZeroUs + sent[carriedBy[0]].startUs)));
    }
}

TAVRIN_TEST_MAIN(ScriptControllerStopTest)
#include "tst_script_controller_stop.moc"

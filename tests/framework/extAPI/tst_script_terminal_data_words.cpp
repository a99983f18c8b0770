// Terminal 5 recording its whole trace beside a monitor, both started before a controller that
// sends two receives of three words to subaddress 1 of terminal 5, each with data of its own, one
// just after the other, every millisecond or back to back (a pass every 0.1 ms): a script run of
// the program with the bus's own record, alone, beside busy loops on every core, and held still
// 50 to 150 ms once a second. Every record of the terminal that lacks the superseded
// mark holds the data words the bus carried in its message (a record shows its buffer as the
// watcher found it, which the next receive writes again).

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/mt/mt_config.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"

#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace {

// Terminal 5 on adapter 1, a monitor on adapter 2, a controller on adapter 4, with the
// configurations args[1], args[2], args[0], started in that order.
const char kRoles[] = "[[2, 'RT', 1, 1], [4, 'MM', 2, 2], [1, 'BC', 0, 4]]";

constexpr int kTerminal = 5;
constexpr int kSubaddress = 1;
// The terminal's time tag: its records are set beside the bus's messages by their times within
// a tick, and the two receives, alike but for their data, begin 108 us apart (on the default 64 us
// tag a record could stand for either).
constexpr uint64_t kTickUs = 16;
constexpr int kRunMs = 3000;
const quint16 kFirstData[] = {0x1111, 0x2222, 0x3333};
const quint16 kSecondData[] = {0xAAAA, 0xBBBB, 0xCCCC};

QStringList write_configs(const QString& folder, quint32 period100us)
{
    const QStringList files{folder + QStringLiteral("/frame.bccfg"), folder + QStringLiteral("/rt5.rtcfg"),
                            folder + QStringLiteral("/mt.mtcfg")};
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    for (const quint16* data : {kFirstData, kSecondData}) {
        bc::AceMsg message(bc::MsgWords::compose(kTerminal, kSubaddress, 3, 0), 0x0080, 20);
        std::copy(data, data + 3, message.words->data());
        frame_insert_message(list, list.end(), std::move(message));
    }
    controller.behaviour.repeatePassCount = 0;
    controller.behaviour.period = period100us;
    mko::io::save_device_config(&controller, files[0]);
    RTConfig terminal;
    terminal.AllConf_.set_rtAddrv(kTerminal);
    terminal.ComConf_->timeQuant = Conf::TimeQuant_16usec;
    terminal.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&terminal, files[1]);
    MTConfig monitor;
    monitor.traceCtrlPref_.saveAll_ = true;
    mko::io::save_device_config(&monitor, files[2]);
    return files;
}

// The data words a receive carried: those after its command word.
std::vector<uint16_t> received_data(const fixture::BusMessage& message, int count)
{
    if (message.words.size() < size_t(1 + count))
        return {};
    return std::vector<uint16_t>(message.words.begin() + 1, message.words.begin() + 1 + count);
}

QString hex_words(const std::vector<uint16_t>& words)
{
    QStringList text;
    for (const uint16_t w : words)
        text << QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0'));
    return text.join(QLatin1Char(' '));
}

} // namespace

class ScriptTerminalDataWordsTest : public QObject {
    Q_OBJECT
private slots:
    void unmarked_records_hold_the_words_carried_data();
    void unmarked_records_hold_the_words_carried();
};

void ScriptTerminalDataWordsTest::unmarked_records_hold_the_words_carried_data()
{
    fixture::add_frame_load_rows("back to back");
}

void ScriptTerminalDataWordsTest::unmarked_records_hold_the_words_carried()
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
    QString failure;
    const fixture::BusMessages seen =
        fixture::seen_by_terminal(fixture::read_bus_record(run.busRecord, failure), kTerminal);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const auto terminals = fixture::whole_trace_messages_in(traces, 2);
    QCOMPARE(terminals.size(), size_t(1));
    const std::vector<trace::Message>& kept = terminals[0];
    const fixture::TraceRecords records = fixture::records_of(kept);
    // Each record stands for the bus's message the judge finds for it.
    fixture::Lacking lacking;
    std::vector<size_t> carriedBy;
    QVERIFY2(fixture::judgeFromTheRunsStart(records, seen, kTickUs, lacking, failure, &carriedBy), qPrintable(failure));
    int marked = 0;
    int wrong = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const trace::Message& m = kept[i];
        if (m.isSuperseded()) {
            ++marked;
            continue;
        }
        const std::vector<uint16_t> shown(m.data, m.data + m.dataWordCount());
        const std::vector<uint16_t> carried = received_data(seen[carriedBy[i]], int(m.dataWordCount()));
        if (shown == carried)
            continue;
        if (wrong++ == 0)
            qWarning("record %d: %s without the mark, the bus's message %d carried %s", int(i),
                     qPrintable(hex_words(shown)), int(carriedBy[i]), qPrintable(hex_words(carried)));
    }
    qInfo("terminal: %d records of %d bus messages, %d lacking, %d marked superseded, %d unmarked with other words",
          int(kept.size()), int(seen.size()), lacking.messages, marked, wrong);
    QCOMPARE(wrong, 0);
}

TAVRIN_TEST_MAIN(ScriptTerminalDataWordsTest)
#include "tst_script_terminal_data_words.moc"

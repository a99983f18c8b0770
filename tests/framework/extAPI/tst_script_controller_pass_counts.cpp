// The counts a counted controller run tells, run by a script of the real program and judged on
// the emulated bus's own record: the passes beyond the limit («Выполнено циклов кадра: …») and the
// passes its trace lacks («Число проходов кадра, пропущенных …»). Each is what the bus carried, or,
// after «не менее», never more than that; an exact number only where it is what the bus carried.
// A pass the bus carried beyond the limit is always told. The trace's records are the bus's
// messages, each by its time tag, marked wherever messages lack before them.
//
// Mostly on the VXI adapter, which keeps no count of a frame's passes, with passes longer than
// the period (back to back) and not; the library's calls held once the bus began (the trace's
// reader and the polling thread), the program held still right after the start, alone and beside
// busy loops; on the PCI adapter, which counts its passes, as the control.

#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "tests/framework/extAPI/trace_script_run.h"
#include "tests/support/bus_record_file.h"
#include "tests/support/run_traces.h"
#include "tests/support/test_main.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>
#include <vector>

namespace {

constexpr int kTerminal = 5; // nobody plays it: every message waits out the answer
constexpr int kMessages = 5;
constexpr int kRuns = 2;

// The controller alone, on the VXI adapter (the last able to) or on the first free PCI one;
// the script waits for the end of its passes.
const char kOnVxi[] = "[[1, 'BC', 0, 'last']]";
const char kOnPci[] = "[[1, 'BC', 0]]";
const char kWaitForTheEnd[] = "  devices[0].wait_for_end();\n";

// Five receives of three words to terminal 5, subaddresses 1 to 5 (2823 … 28A3), some 100 us
// each: a pass of about 420 us, `passes` passes every `period100us`.
QString write_config(const QString& folder, quint32 passes, quint32 period100us, int tickUs)
{
    const QString file = folder + QStringLiteral("/frame.bccfg");
    BcConfig controller;
    BcMessageList& list = controller.frame.messages;
    for (int sa = 1; sa <= kMessages; ++sa)
        frame_insert_message(list, list.end(), bc::AceMsg(bc::MsgWords::compose(kTerminal, sa, 3, 0), 0x0080, 0));
    controller.behaviour.repeatePassCount = passes;
    controller.behaviour.period = period100us;
    controller.operational.storeWholeTrace = true;
    controller.commonconf.timeQuant = tickUs == 2    ? Conf::TimeQuant_2usec
                                      : tickUs == 16 ? Conf::TimeQuant_16usec
                                                     : Conf::TimeQuant_64usec;
    mko::io::save_device_config(&controller, file);
    return file;
}

// A count told among the printed lines: the number, whether after «не менее»; -1 when not told.
struct Told {
    int count = -1;
    bool atLeast = false;
    int times = 0;
};

Told told(const QStringList& printed, const QString& pattern)
{
    const QRegularExpression report(pattern);
    Told t;
    for (const QString& line : printed) {
        const QRegularExpressionMatch match = report.match(line);
        if (match.hasMatch()) {
            t.count = match.captured(2).toInt();
            t.atLeast = !match.captured(1).isEmpty();
            ++t.times;
        }
    }
    return t;
}

Told told_beyond_the_limit(const QStringList& printed)
{
    return told(printed, QStringLiteral("^Выполнено циклов кадра: (не менее )?([0-9]+) при заданном числе циклов"));
}

Told told_missed(const QStringList& printed)
{
    return told(printed, QStringLiteral("^Число проходов кадра, пропущенных за время записи трассы[^:]*: (не менее )?([0-9]+)\\."));
}

} // namespace

class ScriptControllerPassCountsTest : public QObject {
    Q_OBJECT
private slots:
    void counts_told_are_the_buss_data();
    void counts_told_are_the_buss();
};

void ScriptControllerPassCountsTest::counts_told_are_the_buss_data()
{
    QTest::addColumn<bool>("vxi");
    QTest::addColumn<int>("period100us");
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("tickUs");
    QTest::addColumn<QString>("held");   // TAVRIN_HOLD_AFTER_FIRST_MESSAGE
    QTest::addColumn<int>("stoppedMs");  // the program held still once
    QTest::addColumn<int>("stoppedAt");  // once that many milliseconds passed without a line, one more
    QTest::addColumn<bool>("loaded");    // beside busy loops on every core
    const auto held_still = [](int period, int passes, int tick, int stopped, int at, bool vxi) {
        QTest::addRow("%s, every %d.%d ms, %d passes, %d us tag, stopped %d ms after %d quiet ms", vxi ? "VXI" : "PCI",
                      period / 10, period % 10, passes, tick, stopped, at)
            << vxi << period << passes << tick << QString() << stopped << at << false;
    };
    const auto row = [](bool vxi, int period, int passes, int tick, const char* held, int stopped, bool loaded) {
        QTest::addRow("%s, every %d.%d ms, %d passes, %d us tag%s%s%s%s", vxi ? "VXI" : "PCI", period / 10, period % 10,
                      passes, tick, *held ? ", held " : "", held, stopped ? ", stopped after the start" : "",
                      loaded ? ", beside busy loops" : "")
            << vxi << period << passes << tick << QString::fromLatin1(held) << stopped << 0 << loaded;
    };
    for (const bool vxi : {true, false}) {
        row(vxi, 1, 6, 16, "", 0, false);
        // The trace's reader (its entries, their words, the timer and the pointer) and the polling
        // thread (the pass flag) held from the bus's first message on.
        for (const char* held : {"msp_GetMessageStatus:30000:3", "msp_GetMessageStatus:200000:3",
                                 "msp_RetrieveMessage:30000:1", "msp_RetrieveMessage:200000:3", "msp_ReadReg:30000:3",
                                 "msp_ReadReg:200000:1", "msp_GetFlag:30000:3", "msp_GetFlag:200000:1"})
            row(vxi, 1, 6, 16, held, 0, false);
        row(vxi, 1, 6, 16, "", 500, false);
        row(vxi, 1, 6, 16, "msp_GetMessageStatus:30000:3", 0, true);
    }
    for (const int tick : {2, 64})
        row(true, 1, 6, tick, "msp_GetMessageStatus:30000:3", 0, false);
    for (const int passes : {1, 2})
        row(true, 1, passes, 16, "msp_GetMessageStatus:30000:3", 0, false);
    for (const int period : {4, 5, 10})
        row(true, period, 6, 16, "msp_GetMessageStatus:30000:3", 0, false);
    // The program held still in its first pass, mid-run and about the limit's last pass: passes
    // 10 ms apart (the sixth ends some 55 ms on; waits of a millisecond for a line take some
    // 1.6 ms each), and back to back (some 2.5 ms).
    for (const bool vxi : {true, false}) {
        for (const int at : {0, 20, 33})
            held_still(100, 6, 16, 200, at, vxi);
        held_still(1, 6, 16, 200, 2, vxi);
    }
}

// The bus's record numbers the passes: pass k is its messages k * 5 to k * 5 + 4 (nobody else
// sends). The counts told are judged on it, the trace's records are matched to its messages by
// their time tags (fixture::judgeNewestRecords), and the passes the trace lacks counted there.
void ScriptControllerPassCountsTest::counts_told_are_the_buss()
{
    QFETCH(bool, vxi);
    QFETCH(int, period100us);
    QFETCH(int, passes);
    QFETCH(int, tickUs);
    QFETCH(QString, held);
    QFETCH(int, stoppedMs);
    QFETCH(int, stoppedAt);
    QFETCH(bool, loaded);
    const QByteArray script = fixture::devices_script(vxi ? kOnVxi : kOnPci, kWaitForTheEnd);
    for (int run = 0; run < kRuns; ++run) {
        QTemporaryDir dir;
        const QString traces = dir.filePath(QStringLiteral("traces"));
        QProcessEnvironment holds;
        if (!held.isEmpty())
            holds.insert(QStringLiteral("TAVRIN_HOLD_AFTER_FIRST_MESSAGE"), held);
        // Held still once, as soon as `stoppedAt` + 1 milliseconds pass without a line after "running".
        const fixture::TraceScriptRun result = fixture::run_trace_script(
            dir.path(), traces, script, {write_config(dir.path(), quint32(passes), quint32(period100us), tickUs)}, 0,
            loaded, [stoppedMs, stoppedAt](int stretch) { return stretch == stoppedAt ? stoppedMs : 0; }, holds, 1);
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QString failure;
        const fixture::BusMessages sent = fixture::read_bus_record(result.busRecord, failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(!sent.empty());
        const int whole = int(sent.size()) / kMessages;
        const int begun = (int(sent.size()) + kMessages - 1) / kMessages;

        const std::vector<std::vector<trace::Message>> files = fixture::whole_trace_messages_in(traces, 1);
        QCOMPARE(files.size(), size_t(1));
        fixture::NewestRecords how;
        how.tagUnitUs = tickUs;
        how.tagZeroUs = sent.front().startUs; // the controller's timer starts with its first message
        fixture::Lacking lacking;
        std::vector<size_t> carriedBy;
        int present = 0; // passes whose every message the trace holds
        if (!files[0].empty()) {
            QVERIFY2(fixture::judgeNewestRecords(fixture::records_of(files[0]), sent, uint64_t(tickUs), how, lacking,
                                                 failure, &carriedBy),
                     qPrintable(QStringLiteral("run %1: %2").arg(run).arg(failure)));
            std::vector<int> inPass(size_t(begun), 0);
            for (const size_t m : carriedBy)
                ++inPass[m / kMessages];
            for (const int n : inPass)
                present += n == kMessages ? 1 : 0;
        }
        const Told beyond = told_beyond_the_limit(result.printed);
        const Told missed = told_missed(result.printed);
        const QString seen = QStringLiteral("run %1: the bus carried %2 whole passes (%3 begun), the trace holds %4 "
                                            "whole; printed: %5")
                                 .arg(run).arg(whole).arg(begun).arg(present).arg(result.printed.join(QLatin1String(" | ")));
        qInfo("%s", qPrintable(seen));
        QVERIFY2(whole >= passes, qPrintable(seen));
        QVERIFY2(beyond.times <= 1 && missed.times <= 1, qPrintable(seen));
        // Passes beyond the limit: never untold, never more than ran, exact where not «не менее».
        if (whole > passes)
            QVERIFY2(beyond.count >= 0, qPrintable(seen));
        if (beyond.count >= 0) {
            QVERIFY2(passes > 1, qPrintable(seen));
            QVERIFY2(beyond.atLeast ? beyond.count <= whole : beyond.count == whole, qPrintable(seen));
        }
        if (!vxi)
            QVERIFY2(!beyond.atLeast && (beyond.count >= 0) == (whole > passes), qPrintable(seen));
        // Passes the trace lacks: never more than it lacks of the passes begun; exact where not
        // «не менее», at least the whole passes it lacks.
        const int count = std::max(0, missed.count);
        QVERIFY2(count <= begun - present, qPrintable(seen));
        if (!missed.atLeast)
            QVERIFY2(count >= whole - present, qPrintable(seen));
        if (!vxi)
            QVERIFY2(!missed.atLeast, qPrintable(seen));
    }
}

TAVRIN_TEST_MAIN(ScriptControllerPassCountsTest)
#include "tst_script_controller_pass_counts.moc"

// A counted run of the BC window puts its passes on the bus and no more, also where the polling
// thread misses passes (passes back to back, a look held up), and its counter shows the passes
// the bus carried. Judged by the emulated bus's own record; a stop that came late is told with
// the number of passes that ran.

#include "framework/core/Output.h"
#include "modules/bc/bc_ace.h"
#include "modules/bc/trview.h"
#include "shared/trace/trace.h"
#include "tests/modules/bc/bc_stand.h"
#include "tests/support/busy_loops.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

constexpr quint16 kLastCommand = 0xF882; // the frame's last message: its end ends the pass
constexpr int kFrameMessages = 5;

// The frame of a user's run: 2843 twice, 2C62, 2FE2 and F882, to terminal 5, which nobody
// plays, so that every message but the broadcast times out; a pass takes some 400 us.
void five_message_frame(fixture::BcStand& stand, quint32 passes, quint32 period)
{
    BcMessageList& list = stand.config().frame.messages;
    const auto add = [&](std::unique_ptr<bc::MsgWords> words) {
        frame_insert_message(list, list.end(), bc::AceMsg(std::move(words), 0x0080, 0));
    };
    add(bc::MsgWords::compose(5, 2, 3, 0));  // 2843
    add(bc::MsgWords::compose(5, 2, 3, 0));  // 2843
    add(bc::MsgWords::compose(5, 3, 2, 1));  // 2C62
    add(bc::MsgWords::compose(5, 31, 2, 1)); // 2FE2, mode code 2
    add(bc::MsgWords::compose(31, 4, 2, 0)); // F882, broadcast
    stand.config().behaviour.repeatePassCount = passes;
    stand.config().behaviour.period = period;
    stand.window()->frameView()->notify(bc::kListReplaced);
    stand.window()->configController().force_resync();
    stand.form().useChipRam->setChecked(true);
}

// The controller's passes as the bus's own record has them.
struct BusPasses {
    int whole = 0;     // passes whose last message the bus carried
    int begun = 0;     // passes of which the bus carried a message
    int messages = 0;
    std::vector<quint64> wholeEndsUs; // the end of each whole pass's last message
    quint64 intervalUs = 0;    // between the starts of the last two whole passes, 0 unknown
};

BusPasses bus_passes()
{
    BusPasses passes;
    quint64 lastStart = 0;
    quint64 startBefore = 0;
    bool passOpen = false;
    for (int i = 0; i < vx3emu_bus_trace_count(0); ++i) {
        vx3emu_bus_item item{};
        // No terminal is played: every transaction on the bus is the controller's.
        if (vx3emu_bus_trace_get(0, i, &item) != 0 || item.kind != 1)
            continue;
        ++passes.messages;
        if (!passOpen) {
            ++passes.begun;
            passOpen = true;
            startBefore = lastStart;
            lastStart = item.start_us;
        }
        if (item.nwords > 0 && item.words[0] == kLastCommand) {
            ++passes.whole;
            passes.wholeEndsUs.push_back(item.end_us);
            passOpen = false;
            if (passes.whole >= 2)
                passes.intervalUs = lastStart - startBefore;
        }
    }
    return passes;
}

QString describe(const BusPasses& bus, unsigned counted, const QStringList& told)
{
    return QStringLiteral("bus: %1 whole passes, %2 begun, %3 messages; counter %4; told: %5")
        .arg(bus.whole)
        .arg(bus.begun)
        .arg(bus.messages)
        .arg(counted)
        .arg(told.join(QLatin1String(" | ")));
}

// What a run that went beyond its passes told: the number, and whether it was told as the
// least there may have been; -1 when nothing was told.
struct ToldRun {
    int passes = -1;
    bool atLeast = false;
};

ToldRun told_passes_run(const QStringList& told)
{
    static const QRegularExpression report(
        QStringLiteral("^Выполнено циклов кадра: (не менее )?([0-9]+) при заданном числе циклов ([0-9]+)\\. "
                       "Опрос адаптера запоздал, и остановка (?:могла быть )?записана уже после лишних циклов: "
                       "команды кадра в них (?:могли быть )?посланы на шину ещё раз\\.$"));
    ToldRun run;
    for (const QString& text : told) {
        const QRegularExpressionMatch match = report.match(text);
        if (match.hasMatch()) {
            run.passes = match.captured(2).toInt();
            run.atLeast = !match.captured(1).isEmpty();
        }
    }
    return run;
}

// The passes the trace told it lacks messages of, or 0.
int told_missed_passes(const QStringList& told)
{
    static const QRegularExpression report(
        QStringLiteral("^Число проходов кадра, пропущенных [^:]*: (?:не менее )?([0-9]+)\\."));
    for (const QString& text : told) {
        const QRegularExpressionMatch match = report.match(text);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

// What holds for every counted run, judged by the bus's record: N passes or more ran whole,
// and one more at most begun (cut short by the stop's reset). The counter shows the passes the
// bus carried whole (an adapter without a count of passes: at most those, marked as the least
// there may have been); a run beyond its passes always tells so, with the counter's number
// (without a count of passes also where the readings cannot rule such passes out); a
// missed-pass report counts only passes that ran and that the trace lacks.
void judge_run(fixture::BcStand& stand, int passes, const QStringList& told)
{
    const BusPasses bus = bus_passes();
    const QString seen = describe(bus, stand.window()->passCount(), told);
    const int counted = int(stand.window()->passCount());
    const bool atLeast = stand.window()->passesMayBeMissed();
    QVERIFY2(bus.whole >= passes, qPrintable(seen));
    QVERIFY2(bus.begun <= bus.whole + 1, qPrintable(seen));
    QVERIFY2(atLeast ? counted <= bus.whole : counted == bus.whole, qPrintable(seen));
    QCOMPARE(stand.form().lbFrameCount->text(),
             atLeast ? QStringLiteral("≥%1").arg(counted) : QString::number(counted));
    const ToldRun run = told_passes_run(told);
    QVERIFY2(run.passes == -1 || run.passes == counted, qPrintable(seen));
    QVERIFY2(counted <= passes || run.passes != -1, qPrintable(seen));
    QVERIFY2(bus.whole == passes || run.passes != -1, qPrintable(seen)); // never untold
    QVERIFY2(run.passes == -1 || run.atLeast == atLeast, qPrintable(seen));
    if (!atLeast)
        QVERIFY2((run.passes == -1) == (bus.whole == passes), qPrintable(seen));
    const int missed = told_missed_passes(told);
    const int traced = int(stand.window()->traceControl().trace()->size());
    QVERIFY2(missed <= bus.begun, qPrintable(seen));
    // With the adapter's count, every pass with a message missing from the trace is told.
    if (!atLeast)
        QVERIFY2(missed >= bus.whole - traced / kFrameMessages,
                 qPrintable(seen + QStringLiteral("; traced %1").arg(traced)));
}

// Moves the manual bus clock in steps of at most `step_us` until `done`, never faster than the
// polling thread follows: before each step it has counted every pass the bus completed, as the
// adapter's own clock leaves it to a thread that gets the processor.
template <class Done>
bool step_bus(fixture::BcStand& stand, quint64 step_us, Done done)
{
    for (int i = 0; i < 200000 && !done(); ++i) {
        if (stand.window()->runState() != 0) {
            const int whole = bus_passes().whole;
            QElapsedTimer waited;
            waited.start();
            while (int(stand.window()->passCount()) < whole && stand.window()->runState() != 0 &&
                   !waited.hasExpired(20000)) {
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
            if (int(stand.window()->passCount()) < whole && stand.window()->runState() != 0)
                return false;
        }
        vx3emu_advance(step_us);
        QCoreApplication::processEvents();
    }
    return true;
}

// The adapters of the tables: counting its passes, and without a count; the periods: passes back
// to back (the period shorter than a pass), 1 ms and 10 ms apart.
const struct {
    const char* name;
    int adapter;
} kAdapters[] = {{"PCI", fixture::kBcDevice}, {"VXI", fixture::kVxiDevice}};
const struct {
    const char* name;
    int period; // in 100 us
} kPeriods[] = {{"back to back", 1}, {"1 ms", 10}, {"10 ms", 100}};

// Whether the library's call log holds a call containing `then` after the first one
// containing `first`.
bool logged_after(const char* first, const QByteArray& then)
{
    char line[512];
    bool seen = false;
    for (int i = 0; i < vx3emu_log_count(); ++i) {
        if (vx3emu_log_line(i, line, sizeof line) < 0)
            continue;
        if (!seen)
            seen = std::strstr(line, first) != nullptr;
        else if (std::strstr(line, then.constData()))
            return true;
    }
    return false;
}

// Gives the polling thread real time to look a few times.
void let_it_poll()
{
    QTest::qWait(30);
}

} // namespace

class TestBcPassLimit : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { vx3emu_reset_library(); }

    // The polling thread held by the library's delay hook around the end of pass N - 1, on
    // the emulated clock: "before", its look at the passes is held from just before that
    // end into pass N; "after", it counted pass N - 1 and its reading of the pass in progress
    // is held over the end of pass N. Either way N passes run whole; a pass N + 1 begun
    // before the stop could be written is cut short.
    void heldPollStopsAfterThePasses_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("heldAfter");
        for (const auto& adapter : kAdapters)
            for (const auto& period : kPeriods)
                for (const bool after : {false, true})
                    QTest::addRow("%s, %s, held %s pass N-1 ends", adapter.name, period.name,
                                  after ? "after" : "before")
                        << adapter.adapter << period.period << after;
    }
    void heldPollStopsAfterThePasses()
    {
        QFETCH(int, adapter);
        QFETCH(int, period);
        QFETCH(bool, heldAfter);
        constexpr int kPasses = 6;
        fixture::BcStand stand(adapter);
        QVERIFY(stand.ready());
        QCOMPARE(vx3emu_bus_trace(0, 1), 0);
        five_message_frame(stand, kPasses, quint32(period));
        fixture::RecordedMessages output;
        mko::core::Output::ScopedHandler scoped(&output);
        stand.window()->run();
        QCOMPARE(stand.window()->runState(), 1);
        const int h = stand.record()->mko_dev()->handle();
        let_it_poll();
        // Up to pass N - 1's last message on the bus, every pass counted on the way.
        const int lastOfPassBefore = (kPasses - 1) * kFrameMessages - 1;
        QVERIFY(step_bus(stand, 20, [&] { return bus_passes().messages >= lastOfPassBefore; }));
        QCOMPARE(bus_passes().whole, kPasses - 2);
        const quint64 interval = bus_passes().intervalUs;
        QVERIFY(interval > 0);
        let_it_poll(); // looks that find pass N - 1 still going
        if (heldAfter) {
            // Counted pass N - 1, then held before it reads whether a pass is in progress
            // (the only caller of that read) until pass N has ended; once that look is over,
            // the bus goes on for the millisecond the thread sleeps before its next look, as
            // the adapter's clock does.
            const quint64 hold = interval + interval / 2;
            fixture::start_call_log();
            QCOMPARE(vx3emu_delay_call("msp_GetFlag", 1, hold), 0);
            QVERIFY(step_bus(stand, 20, [&] { return bus_passes().whole == kPasses - 1; }));
            // The look that counts pass N - 1 begins after its end. Watched closely (each
            // reading takes the library's lock: not without a pause, or the thread would wait
            // for it): the thread's next look follows within a millisecond. It may have come,
            // and the hold moved the bus on into pass N, before this thread looks: the hold
            // counts from pass N - 1's own end.
            const quint64 heldFrom = bus_passes().wholeEndsUs.at(kPasses - 2);
            QElapsedTimer waited;
            waited.start();
            while (vx3emu_now() < heldFrom + hold && !waited.hasExpired(20000))
                QThread::usleep(20);
            QVERIFY(vx3emu_now() >= heldFrom + hold);
            // The look is over once it read on past the controller after the held reading, or
            // found the controller stopped, which ends the thread.
            const auto lookOver = [&] {
                return logged_after(" msp_GetFlag(", QStringLiteral(" msp_ReadReg(%1, 11) ").arg(h).toLatin1()) ||
                       !(msp_ReadReg(h, 1) & 0x0004);
            };
            while (!lookOver() && !waited.hasExpired(20000))
                QThread::usleep(20);
            QVERIFY(lookOver());
            vx3emu_advance(1000);
        } else {
            // The next reading held into pass N (the passes' interval is its length where they
            // run back to back): the look that follows finds pass N - 1 done.
            QCOMPARE(vx3emu_delay_call("msp_ReadReg", 1, std::min<quint64>(interval / 2, 3000)), 0);
        }
        QVERIFY(step_bus(stand, 20, [&] { return stand.window()->runState() == 0; }));
        QTRY_COMPARE(stand.window()->runState(), 0);
        const BusPasses bus = bus_passes();
        const QString seen = describe(bus, stand.window()->passCount(), output.texts);
        QVERIFY2(bus.whole == kPasses, qPrintable(seen));
        QVERIFY2(int(stand.window()->passCount()) == kPasses, qPrintable(seen));
        judge_run(stand, kPasses, output.texts);
    }

    // Counted runs on the bus's own clock, with passes back to back, 1 ms and 10 ms apart, on
    // an idle and on a loaded machine, and with a library call held once the bus began: the
    // trace's reader (its reads of the frame's entries, their words, the timer and the pointer)
    // or the polling thread (the pass flag), once or three times, 30 or 200 ms. N passes run
    // whole (more only where the polling thread was late, and then told), the counter shows
    // what the bus carried, or at most that.
    void runOnTheRunningBus_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("held"); // FUNCTION:US:COUNT, the next COUNT calls
        for (const char* held : {"", "msp_GetMessageStatus:30000:3", "msp_GetMessageStatus:200000:1",
                                 "msp_RetrieveMessage:30000:1", "msp_ReadReg:200000:1", "msp_GetFlag:30000:3",
                                 "msp_GetFlag:200000:1"})
            for (const bool loaded : {false, true})
                for (const auto& adapter : kAdapters)
                    for (const auto& period : kPeriods)
                        if (!*held || period.period < 100)
                            QTest::addRow("%s, %s%s%s%s", adapter.name, period.name, loaded ? ", loaded" : "",
                                          *held ? ", held " : "", held)
                                << adapter.adapter << period.period << loaded << QString::fromLatin1(held);
    }
    void runOnTheRunningBus()
    {
        QFETCH(int, adapter);
        QFETCH(int, period);
        QFETCH(bool, loaded);
        QFETCH(QString, held);
        constexpr int kPasses = 20;
        const QStringList hold = held.split(QLatin1Char(':'));
        std::unique_ptr<fixture::BusyLoops> busy;
        if (loaded)
            busy = std::make_unique<fixture::BusyLoops>(QThread::idealThreadCount());
        for (int attempt = 0; attempt < 3; ++attempt) {
            fixture::BcStand stand(adapter, fixture::BusClock::real);
            QVERIFY(stand.ready());
            QCOMPARE(vx3emu_bus_trace(0, 1), 0);
            five_message_frame(stand, kPasses, quint32(period));
            fixture::RecordedMessages output;
            mko::core::Output::ScopedHandler scoped(&output);
            stand.window()->run();
            QCOMPARE(stand.window()->runState(), 1);
            if (hold.size() == 3) {
                // From the bus's first message on: the reader finds the writer gone, or far on,
                // when it looks again; the polling thread finds passes beyond the limit.
                QTRY_VERIFY_WITH_TIMEOUT(vx3emu_bus_trace_count(0) > 0, 20000);
                for (int nth = 1; nth <= hold[2].toInt(); ++nth)
                    QCOMPARE(vx3emu_delay_call(qPrintable(hold[0]), nth, hold[1].toULongLong()), 0);
            }
            QTRY_COMPARE_WITH_TIMEOUT(stand.window()->runState(), 0, 60000);
            judge_run(stand, kPasses, output.texts);
            if (QTest::currentTestFailed())
                return;
            vx3emu_reset_library();
        }
    }
};

TAVRIN_TEST_MAIN(TestBcPassLimit)
#include "tst_bc_pass_limit.moc"

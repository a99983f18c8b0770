// The watcher threads against the emulated bus, polled by hand under manual clocks (the
// library's and the watcher's), and one real thread beside a reader.
#include "framework/core/Output.h"
#include "framework/core/loaded_frames.h"
#include "shared/text/text_block.h"
#include "shared/trace/device.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/message_renderer.h"
#include "shared/trace/search_criteria.h"
#include "shared/trace/progress.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/trace_text_export.h"
#include "shared/trace/trace_watcher.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/shared/trace/watched_bus.h"
#include "tests/shared/trace/silent_progress.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <vector>

using namespace fixture;

namespace {

class CountingCollector : public IBusStatCollector {
public:
    int messages = 0;
    void statMessage(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) override { ++messages; }
    void stateChanged(int) override {}
};

// A watcher's clock on a machine that takes the watcher off the processor for `stepMs`
// before each of its readings.
class PreemptedClock : public trace::WatchClock {
public:
    explicit PreemptedClock(qint64 stepMs) : step_(stepMs) {}
    qint64 nowMs() override { return now_ += step_; }

private:
    qint64 step_;
    qint64 now_ = 0;
};

// The shortest legal message again and again: one every 24 us on the bus.
Bc shortestMessagesRepeated()
{
    const Bc bc = openBc(1);
    addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize" without data word
    startBc(bc, MSP_BC_REPEAT);
    return bc;
}

// Records whose time is not 24 us after the one before without the roll-over mark.
int unmarkedOtherSteps(const std::vector<trace::Message>& messages)
{
    int steps = 0;
    for (size_t i = 1; i < messages.size(); ++i)
        if (!messages[i].isRollOver() && messages[i].time - messages[i - 1].time != 24) {
            if (steps == 0)
                qWarning("record %d: %llu us after the one before, no mark", int(i),
                         static_cast<unsigned long long>(messages[i].time - messages[i - 1].time));
            ++steps;
        }
    return steps;
}

// Messages lost at the roll-over marks of a trace of messages 24 us apart, from how far
// each marked record's time jumps.
uint64_t lostAtMarks(const std::vector<trace::Message>& messages)
{
    uint64_t lost = 0;
    for (size_t i = 1; i < messages.size(); ++i)
        if (messages[i].isRollOver())
            lost += (messages[i].time - messages[i - 1].time) / 24 - 1;
    return lost;
}

// The time of day in a message header line, in microseconds; none when the line has none.
std::optional<qint64> timeOfDayMicroseconds(const QString& line)
{
    static const QRegularExpression time(QStringLiteral(" : (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})\\.(\\d{3})"));
    const QRegularExpressionMatch m = time.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    auto n = [&m](int k) { return qint64(m.captured(k).toInt()); };
    return ((n(1) * 60 + n(2)) * 60 + n(3)) * 1000000 + n(4) * 1000 + n(5);
}

// The time of day of message `index` as the trace view shows it, in microseconds.
qint64 shownMicroseconds(trace::Trace& trace, unsigned index)
{
    TextBlock block(200);
    MessageRenderer renderer(&block, trace.mode());
    if (renderer.render_trace_message(trace, index) < 1)
        qFatal("message %u not rendered", index);
    const QString header = block.lines().first().text;
    const std::optional<qint64> us = timeOfDayMicroseconds(header);
    if (!us)
        qFatal("no time in %s", qPrintable(header));
    return *us;
}

// The times of day of a trace's messages in its text export, in microseconds.
QVector<qint64> exportedMicroseconds(trace::Trace& trace, const QString& path)
{
    QFile file(path);
    SilentProgress progress;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !save_trace_as_text(trace, trace.mode(), 200, false, file, progress))
        qFatal("text export failed");
    file.close();
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no text export");
    QVector<qint64> times;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (const std::optional<qint64> us = timeOfDayMicroseconds(QString::fromLatin1(line)))
            times.append(*us);
    return times;
}

// A frame of `count` messages from a bus controller to terminal 5.
Bc receivesToTerminal5(int count, int sa = 1, int gap = 0)
{
    const Bc bc = openBc(count);
    for (int i = 0; i < count; ++i)
        addMessage(bc, 1, 5, sa < 0 ? (i % 30) + 1 : sa, 0, sa < 0 ? i / 30 + 1 : 1, {}, gap);
    return bc;
}


// The controller's messages on bus 0 as the emulated bus recorded them, in the order sent.
std::vector<vx3emu_bus_item> sentByTheController()
{
    std::vector<vx3emu_bus_item> sent;
    const int count = vx3emu_bus_trace_count(0);
    for (int i = 0; i < count; ++i) {
        vx3emu_bus_item item{};
        if (vx3emu_bus_trace_get(0, i, &item) != 0)
            qFatal("bus trace item %d unreadable", i);
        if (item.kind == 1)
            sent.push_back(item);
    }
    return sent;
}

// Judges a controller's trace against what the bus carried: every record is a message sent
// after the one the record before stands for, begun within the tick its time reads (times
// count from `startedUs`, the controller's start); a record carries the roll-over mark exactly
// when messages sent before it are missing; the passes that lack messages (message i of the
// run is entry i mod `entries` of pass i / `entries`) are `missedPasses`; and no message sent
// after the last record is missing unless `tailMayMiss` (a reset that left the reader unable to
// tell where the writer stopped: the passes of those are then among the passes told). With
// `countAtLeast` (more passes went by unread than the adapter's count tells apart) the passes
// told may be fewer than those lacking, not more; with `mayTellNone` as well (the reader could
// not tell how many passes went by before the writer left) none. An empty text when all holds.
QString judgedAgainstTheBus(const std::vector<trace::Message>& kept, const std::vector<vx3emu_bus_item>& sent,
                            uint64_t startedUs, uint64_t unitUs, uint32_t entries, uint64_t missedPasses,
                            bool tailMayMiss, bool countAtLeast, bool mayTellNone = false)
{
    if (kept.empty())
        return QStringLiteral("nothing kept of %1 messages sent").arg(sent.size());
    std::vector<uint8_t> passLacks;
    const auto lack = [&](size_t message) {
        const size_t pass = message / entries;
        if (passLacks.size() <= pass)
            passLacks.resize(pass + 1, 0);
        passLacks[pass] = 1;
    };
    size_t next = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const trace::Message& m = kept[i];
        size_t k = next;
        while (k < sent.size() && !(sent[k].words[0] == m.command && sent[k].start_us - startedUs >= m.time &&
                                    sent[k].start_us - startedUs < m.time + unitUs))
            ++k;
        if (k == sent.size()) {
            size_t same = next;
            while (same < sent.size() && sent[same].words[0] != m.command)
                ++same;
            return QStringLiteral("record %1 (command %2 at %3 us) is no message sent after the one before; the next "
                                  "sent with its command began at %4 us")
                .arg(i)
                .arg(m.command, 4, 16, QLatin1Char('0'))
                .arg(m.time)
                .arg(same < sent.size() ? qint64(sent[same].start_us - startedUs) : -1);
        }
        const bool lostBefore = k > next;
        if (m.isRollOver() != lostBefore)
            return QStringLiteral("record %1 (message %2 sent, %3 missing before it) %4 the roll-over mark")
                .arg(i)
                .arg(k)
                .arg(k - next)
                .arg(m.isRollOver() ? QStringLiteral("carries") : QStringLiteral("lacks"));
        for (size_t lost = next; lost < k; ++lost)
            lack(lost);
        next = k + 1;
    }
    if (next != sent.size()) {
        if (!tailMayMiss || sent.size() - next >= entries)
            return QStringLiteral("the last record stands for message %1 of %2 sent").arg(next - 1).arg(sent.size());
        for (size_t lost = next; lost < sent.size(); ++lost)
            lack(lost);
    }
    const uint64_t lacking = uint64_t(std::count(passLacks.begin(), passLacks.end(), uint8_t(1)));
    if (countAtLeast ? (missedPasses > lacking || (lacking > 0 && missedPasses == 0 && !mayTellNone))
                     : lacking != missedPasses)
        return QStringLiteral("%1 passes lack messages, %2 told").arg(lacking).arg(missedPasses);
    return QString();
}
} // namespace

class TestTraceWatchers : public QObject {
    Q_OBJECT
private slots:
    void init() { startLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }
    void everyMessageRecordedOnce_data();
    void everyMessageRecordedOnce();
    void silenceLongerThanTheTimerMarksRollOver_data();
    void silenceLongerThanTheTimerMarksRollOver();
    void timeTagWrapAddsOneLap_data();
    void timeTagWrapAddsOneLap();
    void controllerPassesAreNoRollOver_data();
    void controllerPassesAreNoRollOver();
    void controllerPassesReadAsTheyWereSent_data();
    void controllerPassesReadAsTheyWereSent();
    void controllerFrameKeptAsTheBusCarriedIt_data();
    void controllerFrameKeptAsTheBusCarriedIt();
    void controllerPollHeldAtEachReadKeepsTheBus_data();
    void controllerPollHeldAtEachReadKeepsTheBus();
    void controllerReadSlowlyKeepsTheBus_data();
    void controllerReadSlowlyKeepsTheBus();
    void controllerEndedLongAfterTheLastLookKeepsTheBus_data();
    void controllerEndedLongAfterTheLastLookKeepsTheBus();
    void controllerEndedBeforeASlowFirstLookIsNotCountedOnThePeriod_data();
    void controllerEndedBeforeASlowFirstLookIsNotCountedOnThePeriod();
    void controllerTraceThreadRunLateKeepsTheBusTimes_data();
    void controllerTraceThreadRunLateKeepsTheBusTimes();
    void controllerTraceStartedLateKeepsTheBusTimes_data();
    void controllerTraceStartedLateKeepsTheBusTimes();
    void doubleReceiveMarksTheFirstSuperseded_data();
    void doubleReceiveMarksTheFirstSuperseded();
    void ringKeepsTheNewestEntries();
    void ringEntriesKeepTheirShownTimes();
    void stopReadsWhatCameSinceTheLastPoll_data();
    void stopReadsWhatCameSinceTheLastPoll();
    void lapOfTheAdapterStackIsMarked();
    void lappedStackIsReadOldestFirst_data();
    void lappedStackIsReadOldestFirst();
    void lappedStackReadWhileTheAdapterWrites_data();
    void lappedStackReadWhileTheAdapterWrites();
    void starvedWatcherAddsPeriodsOncePerBatch_data();
    void starvedWatcherAddsPeriodsOncePerBatch();
    void libraryReadErrorsAreCounted();
    void failedWriteReachesTheUser();
    void threadRecordsWhileAReaderReads();
    void searchDoesNotHoldUpCapture();
    void starvedThreadMarksEachLossOnce_data();
    void starvedThreadMarksEachLossOnce();
    void stopEndsARunningThreadPromptly();
    void lapOfALargeStackPolledAsTheScheduleAllows_data();
    void lapOfALargeStackPolledAsTheScheduleAllows();
    void controllerFramePolledAsTheScheduleAllows_data();
    void controllerFramePolledAsTheScheduleAllows();
    void heldWatcherStoresWhatTheBusCarried_data();
    void heldWatcherStoresWhatTheBusCarried();
    void runOverStackReadWhileHeldStoresWhatTheBusCarried_data();
    void runOverStackReadWhileHeldStoresWhatTheBusCarried();
    void firstRecordIsDatedWhenItWasOnTheBus_data();
    void firstRecordIsDatedWhenItWasOnTheBus();
    void recordsAreDatedWhereverTheFirstPollIsHeld_data();
    void recordsAreDatedWhereverTheFirstPollIsHeld();
    void controllerFileIsDatedFromItsStart_data();
    void controllerFileIsDatedFromItsStart();
    void controllerStartIsPlacedThoughItsFirstReadingsAreHeld_data();
    void controllerStartIsPlacedThoughItsFirstReadingsAreHeld();
    void controllerResetAtEachMomentKeepsWhatTheBusCarried_data();
    void controllerResetAtEachMomentKeepsWhatTheBusCarried();
    void terminalTimerStartedAgainBySynchronizeKeepsTheBusTimes_data();
    void terminalTimerStartedAgainBySynchronizeKeepsTheBusTimes();
    void stackReadWholeLapsLateIsMarked_data();
    void stackReadWholeLapsLateIsMarked();
    void readerHeldAroundALapKeepsOrMarksTheBus_data();
    void readerHeldAroundALapKeepsOrMarksTheBus();
    void firstPollHeldTwiceKeepsOrMarksTheBus_data();
    void firstPollHeldTwiceKeepsOrMarksTheBus();
    void writerTakenLateThenNewestRewrittenKeepsTheBus_data();
    void writerTakenLateThenNewestRewrittenKeepsTheBus();
    void readOverALapThenWriterBackWhereItStoodMarksTheLoss_data();
    void readOverALapThenWriterBackWhereItStoodMarksTheLoss();
};

void TestTraceWatchers::everyMessageRecordedOnce_data()
{
    QTest::addColumn<bool>("ring");
    QTest::newRow("file") << false;
    QTest::newRow("ring") << true;
}

void TestTraceWatchers::everyMessageRecordedOnce()
{
    QFETCH(bool, ring);
    const Mt mt = openMt();
    StatCollectorHolder holder;
    CountingCollector collector;
    holder.set(&collector);
    Recording rec(ring, 4, mt.handle, mt.commands, &holder);
    QSignalSpy changed(rec.trace.get(), &trace::Trace::dataChanged);
    const Bc bc = receivesToTerminal5(40, -1);
    startBc(bc, MSP_BC_ONCE);
    int pollsWithNews = 0;
    for (int ms = 0; ms < 6; ++ms) {
        vx3emu_advance(1000);
        const uint32_t before = rec.trace->size();
        rec.watcher->pollOnce();
        pollsWithNews += rec.trace->size() > before ? 1 : 0;
    }
    QVERIFY(pollsWithNews > 1);
    QCOMPARE(changed.count(), pollsWithNews); // one signal per poll that brought messages
    const auto messages = rec.messages();
    QCOMPARE(messages.size(), size_t(40));
    QCOMPARE(collector.messages, 40);
    for (size_t i = 0; i < messages.size(); ++i) {
        QCOMPARE(messages[i].command, uint16_t(5 << 11 | ((i % 30) + 1) << 5 | (i / 30 + 1)));
        QVERIFY(!messages[i].isRollOver());
        if (i > 0) // each message starts 4 us after the one before ends (2 us timer)
            QVERIFY(messages[i].time > messages[i - 1].time);
    }
    QCOMPARE(messages[0].time, uint64_t(0)); // a monitor's first message is the trace's start
}

void TestTraceWatchers::silenceLongerThanTheTimerMarksRollOver_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<bool>("held");
    const struct {
        int field, unit;
    } units[] = {{0x280, 2}, {0x200, 4}, {0x180, 8}, {0x100, 16}, {0x080, 32}, {0x000, 64}};
    for (const auto& u : units) {
        QTest::addRow("%d us, polled", u.unit) << u.field << u.unit << false;
        QTest::addRow("%d us, held through the silence", u.unit) << u.field << u.unit << true;
    }
}

// A message every one and a half rounds of the monitor's timer. Polled all along, the silences
// are timed as the bus had them and nothing is marked; a watcher held still through a whole
// silence cannot tell from the timer how many rounds it lasted: the message after it carries
// the mark, at the time the bus had it all the same. So does the message after that one: its
// step is measured from a message the timer did not place (the silence may as well have come
// after it), though nothing was lost before it.
void TestTraceWatchers::silenceLongerThanTheTimerMarksRollOver()
{
    QFETCH(int, field);
    QFETCH(int, unitUs);
    QFETCH(bool, held);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Mt mt = openMt(0, uint16_t(field));
    BusClock clock;
    Recording rec(false, 4, mt.handle, mt.commands, nullptr, &clock);
    const int periodUs = unitUs * 65536 * 3 / 2;
    const Bc bc = openBc(1, uint16_t(periodUs / 100), kUnit64us);
    addMessage(bc, 4, 5, 0, 2, 0);
    startBc(bc, MSP_BC_REPEAT);
    const auto pollFor = [&rec](int us) {
        for (int k = 0; k < us / 10000; ++k) {
            vx3emu_advance(10000);
            rec.watcher->pollOnce();
        }
    };
    pollFor(10000);
    if (held)
        vx3emu_advance(uint64_t(periodUs)); // through the silence and the next message
    pollFor(periodUs * 2);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollFor(20000);
    const auto messages = rec.messages();
    const auto sent = busMessages();
    QCOMPARE(messages.size(), sent.size());
    QVERIFY(messages.size() >= 3);
    for (size_t i = 0; i < messages.size(); ++i) {
        QVERIFY(qAbs(int64_t(messages[i].time - messages[0].time) - int64_t(sent[i].start_us - sent[0].start_us)) <=
                unitUs);
        QCOMPARE(messages[i].isRollOver(), held && (i == 1 || i == 2));
    }
}

void TestTraceWatchers::timeTagWrapAddsOneLap_data()
{
    QTest::addColumn<int>("wallMs");
    QTest::addColumn<quint64>("delta");
    QTest::addColumn<bool>("marked");
    QTest::newRow("same poll") << -1 << quint64(2048) << false;
    // The first poll came a round after the watcher's start, which its clock did not see: the
    // first message's round is a guess, and the step to the next one is not told.
    QTest::newRow("next poll, soon") << 10 << quint64(2048) << true;
    // The wall clock says a round passed, and the timer cannot tell whether the message came
    // early or late in it: placed as late as the timer allows, marked.
    QTest::newRow("next poll, after a timer period") << 4195 << quint64(2048 + 4194304) << true;
}

void TestTraceWatchers::timeTagWrapAddsOneLap()
{
    QFETCH(int, wallMs);
    const Mt mt = openMt(0, kUnit64us); // the monitor's timer starts now
    Recording rec(false, 4, mt.handle, mt.commands);
    const Bc bc = openBc(2);
    addMessage(bc, 12, 31, 0, 1, 0, {}, 2048); // broadcast mode code, 20 us on the bus
    addMessage(bc, 12, 31, 0, 1, 0);
    vx3emu_advance(0xFFF0 * 64); // the first message starts at tag 0xFFF0, the second 32 ticks later
    startBc(bc, MSP_BC_ONCE);
    if (wallMs >= 0) {
        vx3emu_advance(1000);
        rec.watcher->pollOnce();
        rec.clock.advance(wallMs);
    }
    vx3emu_advance(3000);
    rec.watcher->pollOnce();
    const auto messages = rec.messages();
    QCOMPARE(messages.size(), size_t(2));
    QCOMPARE(messages[0].timeTag, uint16_t(0xFFF0));
    QCOMPARE(messages[1].timeTag, uint16_t(0x0010));
    QTEST(quint64(messages[1].time - messages[0].time), "delta");
    QTEST(messages[1].isRollOver(), "marked");
}

void TestTraceWatchers::controllerPassesAreNoRollOver_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("passesBetweenPolls");
    QTest::addColumn<bool>("marked");
    QTest::newRow("file, every pass polled") << false << 1 << false;
    QTest::newRow("ring, every pass polled") << true << 1 << false;
    QTest::newRow("file, a pass missed") << false << 2 << true;
    QTest::newRow("ring, a pass missed") << true << 2 << true;
}

void TestTraceWatchers::controllerPassesAreNoRollOver()
{
    QFETCH(bool, ring);
    QFETCH(int, passesBetweenPolls);
    QFETCH(bool, marked);
    const Bc bc = openBc(2, 100); // a pass every 10 ms
    addMessage(bc, 4, 5, 0, 2, 0);
    addMessage(bc, 4, 5, 0, 1, 0);
    // Loaded before its trace is prepared, as the controller's window does it.
    QCOMPARE(msp_LoadFrame(bc.frame, MSP_BC_REPEAT), 0);
    Recording rec(ring, 1, bc.handle, bc.frame);
    startBc(bc, MSP_BC_REPEAT);
    vx3emu_advance(1000);
    rec.watcher->pollOnce();
    vx3emu_advance(10000 * passesBetweenPolls);
    rec.watcher->pollOnce();
    const auto messages = rec.messages();
    QCOMPARE(messages.size(), ring ? size_t(2) : size_t(4));
    const trace::Message& firstOfLastPass = messages[messages.size() - 2];
    QCOMPARE(firstOfLastPass.isRollOver(), marked);
    if (!ring) {
        // A controller's first message is timed from the timer's start, not from itself.
        QCOMPARE(messages[0].time, uint64_t(messages[0].timeTag) * 2);
        if (!marked) // after a loss the time of the next message is only a guess
            QCOMPARE(messages[2].time - messages[0].time, uint64_t(10000));
    }
}

void TestTraceWatchers::controllerPassesReadAsTheyWereSent_data()
{
    QTest::addColumn<int>("adapter");
    QTest::addColumn<int>("firstPollUs"); // after the start; a pass every 10 ms, its 4 messages 1 ms apart
    QTest::addColumn<int>("heldAt");      // the poll that comes `heldUs` after the one before; -1 none
    QTest::addColumn<int>("heldUs");
    QTest::addColumn<int>("delayedAt"); // the poll during which the adapter runs on for `delayUs`
    QTest::addColumn<QString>("delayedCall"); // before this library call, the `delayedRead`th in that poll
    QTest::addColumn<int>("delayedRead");
    QTest::addColumn<int>("delayUs");
    const int counts = kBcDevice;
    QTest::newRow("every pass polled") << counts << 1150 << -1 << 0 << -1 << QString() << 0 << 0;
    // Entries 0 and 1 of pass 1 are written, 2 and 3 still hold pass 0.
    QTest::newRow("first poll in the middle of pass 1") << counts << 11500 << -1 << 0 << -1 << QString() << 0 << 0;
    // Only the last entry holds pass 0 still, older than the three entries before it.
    QTest::newRow("first poll meets a stale last entry") << counts << 12500 << -1 << 0 << -1 << QString() << 0 << 0;
    QTest::newRow("first poll after two passes") << counts << 22500 << -1 << 0 << -1 << QString() << 0 << 0;
    QTest::newRow("two passes and some entries lost") << counts << 1150 << 10 << 25100 << -1 << QString() << 0 << 0;
    // The next poll's first entry follows the last one read, a pass later.
    QTest::newRow("a pass lost at the next entry") << counts << 1150 << 10 << 20000 << -1 << QString() << 0 << 0;
    QTest::newRow("held for longer than the timer's period") << counts << 1150 << 10 << 5000000 << -1 << QString() << 0 << 0;
    QTest::newRow("a pass rewritten between two reads") << counts << 1150 << 9 << 1000 << 9 << QStringLiteral("msp_RetrieveMessage") << 3 << 10000;
    QTest::newRow("two passes rewritten between two reads") << counts << 1150 << 9 << 1000 << 9 << QStringLiteral("msp_RetrieveMessage") << 4 << 20050;
    // After entry 2 of pass 1, entry 3 of pass 2 is read, then entry 0 of it; the writer has
    // begun pass 3 when the reading looks at entry 1: the poll reads the newer entry first.
    QTest::newRow("the writer passes the reading") << counts << 1350 << 12 << 12650 << 12 << QStringLiteral("msp_GetMessageStatus") << 3 << 6050;
    QTest::newRow("the pass being read rewritten to its middle") << counts << 1150 << 9 << 1000 << 9 << QStringLiteral("msp_RetrieveMessage") << 3 << 10150;
    // The VXI adapter keeps no count of passes (its library calls in a poll differ: the delays
    // fall elsewhere in the poll).
    const int uncounted = kVxiDevice;
    QTest::newRow("VXI, first poll in the middle of pass 1") << uncounted << 11500 << -1 << 0 << -1 << QString() << 0 << 0;
    QTest::newRow("VXI, first poll meets a stale last entry") << uncounted << 12500 << -1 << 0 << -1 << QString() << 0 << 0;
    QTest::newRow("VXI, first poll after two passes") << uncounted << 22500 << -1 << 0 << -1 << QString() << 0 << 0;
    QTest::newRow("VXI, two passes and some entries lost") << uncounted << 1150 << 10 << 25100 << -1 << QString() << 0 << 0;
    QTest::newRow("VXI, a pass lost at the next entry") << uncounted << 1150 << 10 << 20000 << -1 << QString() << 0 << 0;
    QTest::newRow("VXI, held for longer than the timer's period") << uncounted << 1150 << 10 << 5000000 << -1 << QString() << 0 << 0;
    QTest::newRow("VXI, the writer passes the reading") << uncounted << 1350 << 12 << 12650 << 12 << QStringLiteral("msp_GetMessageStatus") << 3 << 6050;
    QTest::newRow("VXI, the pass being read rewritten to its middle") << uncounted << 1150 << 9 << 1000 << 9 << QStringLiteral("msp_RetrieveMessage") << 3 << 10150;
}

// A bus controller's frame of 4 messages a millisecond apart every 10 ms, polled a millisecond
// apart but for a late poll, a poll during which the adapter runs on, or a first poll that
// meets a pass being written. Each message kept is timed as it was sent (the bus's own record tells), no pass is
// put before an earlier one, and every message lost before a kept one is marked there and
// counted in its pass; a stack ring on the same frame keeps the newest entries the same way.
void TestTraceWatchers::controllerPassesReadAsTheyWereSent()
{
    QFETCH(int, adapter);
    QFETCH(int, firstPollUs);
    QFETCH(int, heldAt);
    QFETCH(int, heldUs);
    QFETCH(int, delayedAt);
    QFETCH(QString, delayedCall);
    QFETCH(int, delayedRead);
    QFETCH(int, delayUs);
    constexpr uint32_t kEntries = 4;
    constexpr uint64_t kUnit = 64;
    const Bc bc = openBc(kEntries, 100, kUnit64us, adapter);
    for (int sa = 1; sa <= int(kEntries); ++sa)
        addMessage(bc, 1, 5, sa, 0, 3, {}, 1000);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    // Loaded before its trace is prepared, as the controller's window does it.
    QCOMPARE(msp_LoadFrame(bc.frame, MSP_BC_REPEAT), 0);
    Recording file(false, 1, bc.handle, bc.frame);
    Recording ring(true, 1, bc.handle, bc.frame);
    const uint64_t started = vx3emu_now();
    startBc(bc, MSP_BC_REPEAT);
    const auto pollBoth = [&](int us) {
        vx3emu_advance(uint64_t(us));
        file.clock.advance(us / 1000);
        ring.clock.advance(us / 1000);
        file.watcher->pollOnce(); // the one a delayed read holds up
        ring.watcher->pollOnce();
    };
    for (int poll = 0; poll < 40; ++poll) {
        if (poll == delayedAt)
            QCOMPARE(vx3emu_delay_call(qPrintable(delayedCall), delayedRead, uint64_t(delayUs)), 0);
        pollBoth(poll == 0 ? firstPollUs : poll == heldAt ? heldUs : 1000);
    }
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollBoth(10000);

    // Every message the controller sent: its command word and when it began.
    std::vector<vx3emu_bus_item> sent(size_t(vx3emu_bus_trace_count(0)));
    for (size_t i = 0; i < sent.size(); ++i)
        QCOMPARE(vx3emu_bus_trace_get(0, int(i), &sent[i]), 0);
    QVERIFY(sent.size() >= 2 * kEntries);

    const auto kept = file.messages();
    QVERIFY(!kept.empty());
    uint64_t missedPasses = 0;
    size_t next = 0; // in `sent`, the first message not yet matched
    size_t previous = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const trace::Message& m = kept[i];
        // The message sent with this command word whose time tag the record's time stands for.
        size_t k = next;
        while (k < sent.size() && !(sent[k].words[0] == m.command && sent[k].start_us - started < m.time + kUnit &&
                                    sent[k].start_us - started >= m.time))
            ++k;
        QVERIFY2(k < sent.size(), qPrintable(QStringLiteral("record %1 at %2 us is no message sent after the one before")
                                                 .arg(i)
                                                 .arg(m.time)));
        const bool lostBefore = i == 0 ? k > 0 : k > previous + 1;
        QVERIFY2(m.isRollOver() == lostBefore, qPrintable(QStringLiteral("record %1 (message %2)").arg(i).arg(k)));
        if (lostBefore) {
            const size_t firstLost = i == 0 ? 0 : previous + 1;
            missedPasses += (k - 1) / kEntries - firstLost / kEntries + 1;
        }
        previous = k;
        next = k + 1;
    }
    QCOMPARE(previous, sent.size() - 1); // the last poll read the last pass
    QCOMPARE(file.watcher->missedPassCount(), missedPasses);

    // The ring keeps the last entries, marked where the file is, and lost as many passes.
    QCOMPARE(ring.trace->size(), kEntries);
    const auto newest = ring.messages();
    for (uint32_t e = 0; e < kEntries; ++e) {
        const trace::Message& same = kept[kept.size() - kEntries + e];
        QCOMPARE(newest[e].command, same.command);
        QCOMPARE(newest[e].isRollOver(), same.isRollOver());
    }
    if (delayedAt < 0)
        QCOMPARE(ring.watcher->missedPassCount(), missedPasses);
}

namespace {

// Frames of the controller table: how each is made, and its messages' entries.
enum FrameShape {
    kTwoInOneTick,      // broadcast FC01 and FC07, together shorter than a tick
    kOneMessage,        // a single receive
    kFourFiftyMsApart,  // 4 receives 50 ms apart
    kLongMessageAndOne, // 32 data words and one more message: longer than 0.1 ms
    kSixtyFour,         // 64 receives back to back
    kLastJustBeforeEnd, // 2 messages, the second begun 40 us before a 1 ms period ends
    kFourReceives,      // 4 receives of two words to terminal 5, back to back
    kLongBroadcast,     // one broadcast receive of 32 words: 660 us
    kUnevenPasses,      // 32 words from terminal 5, busy every other pass: 684 us and 44 us
};

uint32_t entriesOf(FrameShape shape)
{
    switch (shape) {
    case kOneMessage:
    case kLongBroadcast:
    case kUnevenPasses: return 1;
    case kFourFiftyMsApart:
    case kFourReceives: return 4;
    case kSixtyFour: return 64;
    default: return 2;
    }
}

// Builds the frame of `shape`; the gaps its messages were given, in order.
std::vector<uint16_t> buildFrame(const Bc& bc, FrameShape shape)
{
    std::vector<uint16_t> gaps;
    const auto add = [&](int type, int rt, int sa, int a5, int wc, int gap = 0) {
        addMessage(bc, type, rt, sa, a5, wc, {}, gap);
        gaps.push_back(uint16_t(gap));
    };
    switch (shape) {
    case kTwoInOneTick:
        add(12, 31, 0, 1, 0);
        add(12, 31, 0, 7, 0);
        break;
    case kOneMessage:
        add(1, 5, 1, 0, 2);
        break;
    case kFourFiftyMsApart:
        for (int sa = 1; sa <= 4; ++sa)
            add(1, 5, sa, 0, 1, 50000);
        break;
    case kLongMessageAndOne:
        add(1, 5, 1, 0, 32);
        add(9, 31, 2, 0, 1);
        break;
    case kSixtyFour:
        for (int i = 0; i < 64; ++i)
            add(9, 31, i % 30 + 1, 0, i / 30 + 1);
        break;
    case kLastJustBeforeEnd:
        add(9, 31, 1, 0, 1, 960);
        add(9, 31, 2, 0, 2);
        break;
    case kFourReceives:
        for (int sa = 1; sa <= 4; ++sa)
            add(1, 5, sa, 0, 2);
        break;
    case kLongBroadcast:
        add(9, 31, 1, 0, 32);
        break;
    case kUnevenPasses:
        add(2, 5, 1, 0, 32);
        break;
    }
    return gaps;
}

// How the watcher is held up once in the run.
enum Hold {
    kNoHold,
    kHalfRound,     // a poll comes half a timer round late
    kOneRound,      // one round late
    kThreeRounds,   // three rounds late
    kFirstPollLate, // the first poll comes three rounds after the start
    kMidRead,       // the adapter runs on for a round while a poll reads the frame
    kResetMidPass,  // the run ends with a reset after a pass's first message, unpolled
    kOnFirstMessage, // every poll 10 us into a 0.1 ms period, often while a pass's first message is on the bus
    kPassMidRead,    // the adapter runs on for a period while a poll reads the frame
    kRoundAndAThird, // a poll comes 1.3 rounds late
    kResetOnFirstMessage, // a reset cuts a pass's first message short, just after a poll found it on the bus
    kEndsAsItsEntryIsRead, // a frame's only message ends while a poll reads its entry
    kResetInLastEntry, // the run ends with a reset while a pass's last message is on the bus, unpolled for 0.9 ms
    kResetInLastEntryLate, // the same, unpolled for 73 ms
    kResetOnFirstMessageLate, // a reset cuts a pass's first message short, unpolled for 73 ms
    kResetAfterLongSilence,   // a reset 4 s after the last poll, wherever the frame stands
    kResetInTheNextPass,      // a poll at a pass's last entry, and a reset once the next pass has begun
    kHeldAfterTheFirstMessage, // the first poll keeps the run's first message, the next comes 2.3 rounds later
};

// A bus controller's frame on the emulated bus, loaded, its bus traced, and watched by a trace
// file and (`withRing`) a stack ring, each polled by hand; started by start(). Without a pass
// count (`busClock`) the watchers count the timer's rounds by the wall clock: theirs is then
// the bus's, which also runs on while a read is held up, as a real one would; else their
// manual clocks follow the bus's in whole milliseconds.
class WatchedFrame {
public:
    // `gapsNoted`: the frame's gaps noted as the controller's window notes those of the frames
    // it loads (else its reader knows only that a gap is at most 65535 us).
    WatchedFrame(int adapter, uint16_t unitCode, int unitUs, int period, FrameShape shape, bool busClock,
                 bool withRing, bool gapsNoted = false)
        : entries(entriesOf(shape)),
          unitUs(uint64_t(unitUs)),
          roundUs(uint64_t(unitUs) * 65536),
          periodUs(uint64_t(period) * 100),
          bc(openBc(int(entries), uint16_t(period), unitCode, adapter)),
          adapter_(adapter)
    {
        if (shape == kUnevenPasses)
            terminal_ = openRt(5);
        const std::vector<uint16_t> gaps = buildFrame(bc, shape);
        if (vx3emu_bus_trace(0, 1) != 0 || msp_LoadFrame(bc.frame, MSP_BC_REPEAT) != 0)
            qFatal("frame not loaded");
        entry0 = msp_ReadReg(bc.handle, 3); // the stack pointer before the start
        if (gapsNoted)
            mko::core::note_loaded_frame(bc.frame, gaps);
        // Loaded before its trace is prepared, as the controller's window does it.
        trace::WatchClock* wall = busClock ? &bus_clock_ : nullptr;
        file = std::make_unique<Recording>(false, 1, bc.handle, bc.frame, nullptr, wall);
        if (withRing)
            ring = std::make_unique<Recording>(true, 1, bc.handle, bc.frame, nullptr, wall);
    }

    ~WatchedFrame() { mko::core::forget_loaded_frame(bc.frame); } // the handle comes again

    void start()
    {
        started = vx3emu_now();
        if (msp_WriteReg(bc.handle, 0, 0x0008) != 0 || msp_WriteReg(bc.handle, 3, 0x000A) != 0)
            qFatal("frame not started");
    }
    // The bus runs on for `us`, the watchers' clocks with it.
    void advance(uint64_t us)
    {
        if (!terminal_) {
            vx3emu_advance(us);
        } else {
            // In steps shorter than the shortest pass, so that each pass on the bus sets the
            // terminal for the next.
            for (uint64_t done = 0; done < us;) {
                const uint64_t step = std::min<uint64_t>(20, us - done);
                vx3emu_advance(step);
                done += step;
                busyEveryOtherPass();
            }
        }
        followed(us);
    }
    // The watchers' manual clocks follow `us` the bus ran on by itself (a held read).
    void followed(uint64_t us)
    {
        const qint64 ms = qint64((elapsedUs + us) / 1000 - elapsedUs / 1000);
        elapsedUs += us;
        file->clock.advance(ms);
        if (ring)
            ring->clock.advance(ms);
    }
    void poll()
    {
        file->watcher->pollOnce(); // the one a delayed read holds up
        if (ring)
            ring->watcher->pollOnce();
    }
    // On until a pass has written its first entry and goes on, then a reset, as the window's
    // pass limit makes it, before the watchers look again.
    void resetMidPass()
    {
        for (int step = 0; step < 100000; ++step) {
            vx3emu_advance(2);
            if (msp_GetFlag(bc.handle, MSPF_BC_PASS_IN_PROGRESS) != 0 && msp_ReadReg(bc.handle, 3) != entry0)
                break;
        }
        if (msp_WriteReg(bc.handle, 3, MSP_CMD_RESET) != 0)
            qFatal("no reset");
        advance(1000);
        poll();
    }
    // On for `unpolledUs` and until a pass's last message is on the bus, then a reset that cuts it
    // short, as the window's stop makes it between two polls of the trace, before the watchers
    // look again: the passes since the last poll are all on the adapter, the last one but for
    // that message.
    void resetInLastEntry(uint64_t unpolledUs = 900)
    {
        advance(unpolledUs);
        for (int step = 0; step < 100000; ++step) {
            if (msp_GetFlag(bc.handle, MSPF_BC_PASS_IN_PROGRESS) != 0 && msp_ReadReg(bc.handle, 3) == lastEntry())
                break;
            advance(2);
        }
        if (msp_WriteReg(bc.handle, 3, MSP_CMD_RESET) != 0)
            qFatal("no reset");
        advance(1000);
        poll();
    }
    // Unpolled for `unpolledUs`, then a reset wherever the frame stands, and a poll.
    void resetAfter(uint64_t unpolledUs)
    {
        advance(unpolledUs);
        if (msp_WriteReg(bc.handle, 3, MSP_CMD_RESET) != 0)
            qFatal("no reset");
        advance(1000);
        poll();
    }
    // On until the writer stands at the frame's last entry, a poll, then on until the bus
    // carried the next pass's first message, and a reset in that pass, as the window's stop
    // makes it once its poll for the passes found the pass before ended; a poll a millisecond on.
    void resetInTheNextPass()
    {
        for (int step = 0; step < 100000 && msp_ReadReg(bc.handle, 3) != lastEntry(); ++step)
            advance(2);
        poll();
        const size_t nextFirst = sentByTheController().size() + 1;
        for (int step = 0; step < 100000 && sentByTheController().size() <= nextFirst; ++step)
            advance(2);
        if (msp_WriteReg(bc.handle, 3, MSP_CMD_RESET) != 0)
            qFatal("no reset");
        advance(1000);
        poll();
    }
    // Two passes unpolled, then a poll while the next pass's first message is on the bus (the
    // entry of the pass before's first message is being written over), then a reset that cuts
    // that message short, as the window's pass limit makes it: the entry holds the pass
    // before's message again, which the reader never kept. With `unpolledUs`, that long and the
    // two passes unpolled, and no poll before the reset.
    void resetOnFirstMessage(uint64_t unpolledUs = 0)
    {
        const auto passes = [&] { return uint16_t(msp_ReadReg(bc.handle, MSP_REG_BC_PASS_COUNT)); };
        advance(unpolledUs);
        const uint16_t counted = passes();
        for (int step = 0; step < 1000000; ++step) {
            advance(2);
            if (uint16_t(passes() - counted) >= 2 && msp_GetFlag(bc.handle, MSPF_BC_PASS_IN_PROGRESS) != 0 &&
                msp_ReadReg(bc.handle, 3) == entry0)
                break;
        }
        if (unpolledUs == 0)
            poll();
        if (msp_WriteReg(bc.handle, 3, MSP_CMD_RESET) != 0)
            qFatal("no reset");
        advance(1000);
        poll();
    }
    // The frame's only message, on the bus, ends while the file's watcher reads its entry: the
    // poll begins `leadUs` before that end, and its `nth` call of msp_GetMessageStatus is held
    // until 1 to 3 us after it, before the next pass begins. For a frame of one message whose
    // ends come `cycleUs` apart.
    void pollAsTheMessageEnds(int nth, uint64_t cycleUs, uint64_t leadUs)
    {
        // An end: the entry turns complete until the next pass.
        for (int step = 0; step < 1000 && msp_GetMessageStatus(bc.frame, 0) != MSP_ENTRY_COMPLETE; ++step)
            advance(2);
        if (msp_GetMessageStatus(bc.frame, 0) != MSP_ENTRY_COMPLETE)
            qFatal("no message ended");
        // The next ends 2 us at most before a cycle on.
        advance(cycleUs - leadUs);
        if (vx3emu_delay_call("msp_GetMessageStatus", nth, leadUs + 1) != 0)
            qFatal("no delay");
        const uint64_t before = vx3emu_now();
        file->watcher->pollOnce();
        vx3emu_clear_faults();
        followed(vx3emu_now() - before);
        if (ring)
            ring->watcher->pollOnce();
    }
    // Stopped at the end of its pass; the watchers read what came since.
    void stop()
    {
        if (msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME) != 0)
            qFatal("no stop");
        advance(std::max<uint64_t>(periodUs, 5000) + 1000);
        poll();
    }

    // The trace file judged against the bus's own record (judgedAgainstTheBus), the losses
    // the watcher counted against its marks, and the passes it found (what a counted run of the
    // controller's window stops by and shows) against the passes the bus carried whole: never
    // more. An empty text when all holds.
    QString fileFault(bool tailMayMiss, bool countAtLeast, bool mayTellNone = false) const
    {
        const std::vector<vx3emu_bus_item> sent = sentByTheController();
        const auto kept = file->messages();
        QString fault = sent.size() < entries ? QStringLiteral("less than a pass sent")
                                              : judgedAgainstTheBus(kept, sent, started, unitUs, entries,
                                                                    file->watcher->missedPassCount(), tailMayMiss,
                                                                    countAtLeast, mayTellNone);
        const auto marks = uint64_t(
            std::count_if(kept.begin(), kept.end(), [](const trace::Message& m) { return m.isRollOver(); }));
        if (fault.isEmpty() && file->watcher->lossCount() != marks)
            fault = QStringLiteral("%1 losses counted, %2 marked").arg(file->watcher->lossCount()).arg(marks);
        // Message i of the run is entry i mod `entries` of pass i / `entries`: a pass is whole
        // once the bus carried its last entry's message.
        const uint64_t wholePasses = sent.size() / entries;
        if (fault.isEmpty() && file->watcher->controllerPassesFound() > wholePasses)
            fault = QStringLiteral("%1 passes found, the bus carried %2 whole")
                        .arg(file->watcher->controllerPassesFound())
                        .arg(wholePasses);
        return fault.isEmpty() ? fault : QStringLiteral("%1 sent, %2 kept: %3").arg(sent.size()).arg(kept.size()).arg(fault);
    }
    // The ring keeps the newest entries as the file's (when the file's last record is the last
    // message sent: a reset may leave the reader unsure of the last ones), and, unless a read of
    // the file's watcher alone was held up, tells as many passes lacking. `newestMayLack`: a
    // reset may have cut short a message among the newest, whose entry then holds an older one.
    QString ringFault(bool sameReads, bool newestMayLack) const
    {
        const std::vector<vx3emu_bus_item> sent = sentByTheController();
        const auto kept = file->messages();
        if (sent.back().words[0] != kept.back().command || sent.back().start_us - started >= kept.back().time + unitUs)
            return QString();
        // A message lost among the newest (a poll found its entry being written over, then a
        // reset cut that pass short) leaves its entry with the message kept there before.
        const size_t newestKept = std::min<size_t>(entries, kept.size());
        if (newestMayLack && std::any_of(kept.end() - ptrdiff_t(newestKept) + 1, kept.end(),
                                         [](const trace::Message& m) { return m.isRollOver(); }))
            return QString();
        const auto newest = ring->messages();
        if (newest.size() != std::min<size_t>(entries, kept.size()))
            return QStringLiteral("the ring holds %1 entries").arg(newest.size());
        for (size_t e = 0; e < newest.size(); ++e) {
            const trace::Message& same = kept[kept.size() - newest.size() + e];
            if (newest[e].command != same.command || newest[e].timeTag != same.timeTag)
                return QStringLiteral("the ring's entry %1 is not the file's record %2").arg(e).arg(kept.size() - newest.size() + e);
        }
        if (sameReads && ring->watcher->missedPassCount() != file->watcher->missedPassCount())
            return QStringLiteral("the ring tells %1 passes lacking, the file %2")
                .arg(ring->watcher->missedPassCount())
                .arg(file->watcher->missedPassCount());
        return QString();
    }

    const uint32_t entries;
    const uint64_t unitUs;
    const uint64_t roundUs;
    const uint64_t periodUs;
    const Bc bc;
    int entry0 = 0;
    uint64_t started = 0;
    uint64_t elapsedUs = 0; // since the watchers were made
    std::unique_ptr<Recording> file;
    std::unique_ptr<Recording> ring;

private:
    // Where the stack pointer stands while the frame's last entry is written: four words an entry.
    int lastEntry() const { return entry0 + int(entries - 1) * 4; }
    // While a pass is on the bus (the frame's only message), the terminal is made busy for the
    // next one when this one is of an even number: message 0 answers in full, message 1 busy.
    void busyEveryOtherPass()
    {
        if (msp_GetFlag(bc.handle, MSPF_BC_PASS_IN_PROGRESS) == 0)
            return;
        vx3emu_stats stats{};
        if (vx3emu_get_stats(adapter_, &stats) != 0)
            qFatal("no controller statistics");
        const bool busy = stats.bc_messages % 2 == 0;
        if (busy == terminalBusy_)
            return;
        // Every word count of transmit subaddress 1.
        if (msp_SetBusySA(terminal_->handle, 0x2C20, 0x2C3F, busy ? 1 : 0) != 0)
            qFatal("terminal 5 not set busy");
        terminalBusy_ = busy;
    }

    const int adapter_;
    std::optional<Rt> terminal_;
    bool terminalBusy_ = false;
    BusClock bus_clock_;
};

} // namespace

void TestTraceWatchers::controllerFrameKeptAsTheBusCarriedIt_data()
{
    QTest::addColumn<int>("adapter");
    QTest::addColumn<uint16_t>("unitCode");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<int>("period"); // in 100 us
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("hold");
    QTest::addColumn<int>("pollUs"); // between two polls
    // The passes told lacking may be fewer than those that lack messages, never more (the
    // time tags tell the passes' interval too coarsely for the passes that went by unread).
    QTest::addColumn<bool>("passesAtLeast");
    struct Unit { uint16_t code; int us; };
    const Unit units[] = {{0x0280, 2}, {0x0180, 8}, {0x0000, 64}};
    struct Frame { FrameShape shape; int period; const char* name; };
    const Frame frames[] = {
        {kTwoInOneTick, 100, "FC01 and FC07 in one tick every 10 ms"},
        {kOneMessage, 1, "one message every 0.1 ms"},
        {kFourFiftyMsApart, 2000, "4 messages 50 ms apart every 200 ms"},
        {kLongMessageAndOne, 1, "32 words and one more every 0.1 ms"},
        {kSixtyFour, 100, "64 messages every 10 ms"},
        {kLastJustBeforeEnd, 10, "the last message 40 us before the 1 ms period ends"},
        {kFourReceives, 1, "4 receives back to back every 0.1 ms"},
    };
    const std::pair<Hold, const char*> holds[] = {
        {kNoHold, "polled every ms"},   {kHalfRound, "held half a round"},   {kOneRound, "held a round"},
        {kThreeRounds, "held three rounds"}, {kFirstPollLate, "first poll three rounds late"},
        {kMidRead, "a round passes while a poll reads"}, {kResetMidPass, "reset mid-pass"},
        {kOnFirstMessage, "polled as a pass's first message is on the bus"},
        {kPassMidRead, "a period passes while a poll reads"},
        {kResetOnFirstMessage, "reset as a pass's first message is on the bus"},
    };
    // A reset as a pass's first message is on the bus is tried where the tags of a pass's
    // messages differ: on the 64 us tick FC01 and FC07 bear one tag.
    const auto tried = [](int unitUs, FrameShape shape, Hold hold) {
        return hold != kOnFirstMessage && hold != kPassMidRead &&
               !(hold == kResetOnFirstMessage && unitUs == 64 && shape == kTwoInOneTick);
    };
    for (const Unit& unit : units)
        for (const Frame& frame : frames)
            for (const auto& hold : holds)
                if (tried(unit.us, frame.shape, hold.first))
                    QTest::addRow("%d us, %s, %s", unit.us, frame.name, hold.second)
                        << int(kBcDevice) << unit.code << unit.us << frame.period << int(frame.shape) << int(hold.first)
                        << 1000 << false;
    // The run's first message kept by the first poll, 0.5 ms into the 1 ms period, and the next
    // poll 2.3 rounds later: the passes between are lost, and the next message kept stands at
    // its own time, not rounds away from it.
    for (const Unit& unit : units)
        QTest::addRow("%d us, one message every 1 ms, its first kept, then held 2.3 rounds", unit.us)
            << int(kBcDevice) << unit.code << unit.us << 10 << int(kOneMessage) << int(kHeldAfterTheFirstMessage)
            << 1000 << false;
    // Periods that bring every pass back to the same time tags, or 4 us short of a round.
    for (const auto& hold : holds) {
        if (hold.first == kOnFirstMessage || hold.first == kPassMidRead || hold.first == kResetOnFirstMessage)
            continue;
        QTest::addRow("2 us, one message every 25 rounds, %s", hold.second)
            << int(kBcDevice) << uint16_t(0x0280) << 2 << 32768 << int(kOneMessage) << int(hold.first) << 1000 << false;
        QTest::addRow("2 us, FC01 and FC07 every 25 rounds, %s", hold.second)
            << int(kBcDevice) << uint16_t(0x0280) << 2 << 32768 << int(kTwoInOneTick) << int(hold.first) << 1000
            << false;
        QTest::addRow("64 us, one message every round less 4 us, %s", hold.second)
            << int(kBcDevice) << uint16_t(0x0000) << 64 << 41943 << int(kOneMessage) << int(hold.first) << 1000
            << false;
        QTest::addRow("64 us, one message every round and 36 us, %s", hold.second)
            << int(kBcDevice) << uint16_t(0x0000) << 64 << 41944 << int(kOneMessage) << int(hold.first) << 1000
            << false;
    }
    // The VXI adapter keeps no count of passes: only its stack pointer, which comes back every
    // pass, its timer and the frame's time tags tell which pass a message belongs to. Each
    // frame with the holds that try it.
    struct VxiFrame { FrameShape shape; int period; const char* name; bool outlasts; std::vector<Hold> holds; };
    const std::vector<Hold> allHolds{kNoHold,  kHalfRound,    kOneRound,       kThreeRounds, kFirstPollLate,
                                     kMidRead, kResetMidPass, kOnFirstMessage, kPassMidRead};
    const VxiFrame vxiFrames[] = {
        {kFourReceives, 100, "4 receives every 10 ms", false, allHolds},
        {kTwoInOneTick, 100, "FC01 and FC07 in one tick every 10 ms", false, allHolds},
        {kLastJustBeforeEnd, 10, "the last message 40 us before the 1 ms period ends", true, allHolds},
        {kFourFiftyMsApart, 2000, "4 messages 50 ms apart every 200 ms", false,
         {kNoHold, kHalfRound, kOneRound, kThreeRounds, kFirstPollLate, kMidRead, kOnFirstMessage, kPassMidRead}},
        {kSixtyFour, 100, "64 messages every 10 ms", false,
         {kHalfRound, kOneRound, kThreeRounds, kFirstPollLate, kMidRead, kOnFirstMessage}},
        {kOneMessage, 1, "one message every 0.1 ms", false, allHolds},
        {kLongMessageAndOne, 1, "32 words and one more every 0.1 ms", true, allHolds},
        {kFourReceives, 1, "4 receives back to back every 0.1 ms", true, allHolds},
    };
    for (const Unit& unit : units)
        for (const VxiFrame& frame : vxiFrames)
            for (const auto& hold : holds) {
                if (std::find(frame.holds.begin(), frame.holds.end(), hold.first) == frame.holds.end())
                    continue;
                // Passes that outlast the period begin an interval apart that only their tags
                // tell: not before the first poll (the run's only other poll is its last), and
                // on the 64 us tick too coarsely for the thousands of passes of a hold of half
                // a round or more. The place is marked; the passes it lacks are told at least.
                if (frame.outlasts && hold.first == kFirstPollLate)
                    continue;
                const bool longHold = hold.first != kNoHold && hold.first != kResetMidPass &&
                                      hold.first != kOnFirstMessage && hold.first != kPassMidRead;
                if (frame.shape == kOneMessage && unit.us == 64 && hold.first == kFirstPollLate)
                    continue; // more than 65536 passes before the first poll: judged only as some told
                QTest::addRow("VXI, %d us, %s, %s", unit.us, frame.name, hold.second)
                    << int(kVxiDevice) << unit.code << unit.us << frame.period << int(frame.shape) << int(hold.first)
                    << 1000 << (frame.outlasts && unit.us == 64 && longHold);
            }
    for (const auto& hold : holds) {
        if (hold.first == kOnFirstMessage || hold.first == kPassMidRead || hold.first == kResetOnFirstMessage)
            continue;
        QTest::addRow("VXI, 2 us, one message every 25 rounds, %s", hold.second)
            << int(kVxiDevice) << uint16_t(0x0280) << 2 << 32768 << int(kOneMessage) << int(hold.first) << 1000
            << false;
        QTest::addRow("VXI, 64 us, one message every round less 4 us, %s", hold.second)
            << int(kVxiDevice) << uint16_t(0x0000) << 64 << 41943 << int(kOneMessage) << int(hold.first) << 1000
            << false;
    }
    // One message longer than the period, and passes of uneven length, on the VXI adapter:
    // its entry is on the bus nearly all the time, so hardly a poll finds it complete; the
    // tags tell the passes' interval too coarsely (or not at all) for the passes the polls
    // miss, which are then told at least, and the message left once the frame stops is kept.
    // Passes of uneven length with the holds where few looks find a pass whole (with the
    // others, on the finer ticks, the passes' ends seen count them already).
    const Frame longPasses[] = {
        {kLongBroadcast, 1, "a broadcast of 32 words every 0.1 ms"},
        {kLongBroadcast, 5, "a broadcast of 32 words every 0.5 ms"},
        {kUnevenPasses, 1, "32 words from terminal 5, busy every other pass, every 0.1 ms"},
    };
    const auto triedLong = [](int unitUs, FrameShape shape, Hold hold) {
        if (hold == kFirstPollLate || hold == kResetOnFirstMessage)
            return false;
        if (shape != kUnevenPasses || unitUs == 64)
            return true;
        return hold == kResetMidPass || (unitUs == 8 && (hold == kNoHold || hold == kPassMidRead));
    };
    for (const Unit& unit : units)
        for (const Frame& frame : longPasses)
            for (const auto& hold : holds)
                if (triedLong(unit.us, frame.shape, hold.first))
                    QTest::addRow("VXI, %d us, %s, %s", unit.us, frame.name, hold.second)
                        << int(kVxiDevice) << unit.code << unit.us << frame.period << int(frame.shape)
                        << int(hold.first) << 1000 << true;
    // A frame's only message ends while a poll reads its entry, as on a loaded machine, where
    // each of a poll's calls takes microseconds: the entry, on the bus as its words were read,
    // shows the message before's, or part of its own, and complete by the status asked after
    // them. Judged as the passes that lack messages (on the 64 us tick the tags tell a long
    // message's passes too coarsely).
    for (const Unit& unit : units)
        for (const Frame& frame : {frames[1], longPasses[0], longPasses[1]})
            if (frame.shape == kOneMessage || unit.us != 64)
                QTest::addRow("VXI, %d us, %s, its end falls within a poll's read of its entry", unit.us, frame.name)
                    << int(kVxiDevice) << unit.code << unit.us << frame.period << int(frame.shape)
                    << int(kEndsAsItsEntryIsRead) << 1000 << false;
    // A reset that cuts a pass's last message short, the passes before it since the last poll
    // unread, where passes outlast the period: every message sent is kept, in the bus's order and
    // at its time, and the pass cut short is not told lacking. On the VXI adapter its long
    // broadcast is tried with the resets above.
    const Frame resetFrames[] = {frames[3], frames[6], longPasses[0]};
    const auto triedReset = [](int adapter, int unitUs, FrameShape shape) {
        return adapter == kBcDevice || shape == kLongMessageAndOne || (shape == kFourReceives && unitUs != 64);
    };
    // Unpolled for 73 ms before the reset (a loaded machine): on the VXI adapter the passes
    // since the last look are many, and the entries' offsets in a pass may never have been seen.
    const std::pair<Hold, const char*> resets[] = {{kResetInLastEntry, "0.9"}, {kResetInLastEntryLate, "73"}};
    for (const int adapter : {int(kBcDevice), int(kVxiDevice)})
        for (const Unit& unit : units)
            for (const Frame& frame : resetFrames)
                for (const auto& reset : resets)
                    if (triedReset(adapter, unit.us, frame.shape))
                        QTest::addRow("%s%d us, %s, reset in a pass's last message %s ms after a poll",
                                      adapter == kVxiDevice ? "VXI, " : "", unit.us, frame.name, reset.second)
                            << adapter << unit.code << unit.us << frame.period << int(frame.shape)
                            << int(reset.first) << 1000 << false;
    // Unpolled for 73 ms, then a reset that cuts a pass's first message short, where passes
    // outlast the period: the passes' interval was never seen, and the pass the writer stopped
    // in is told from the one before by its tags alone (counted adapter: the scenario counts
    // passes by the adapter's register).
    for (const Unit& unit : units)
        for (const Frame& frame : {frames[2], frames[3], frames[6]})
            QTest::addRow("%d us, %s, reset as a pass's first message is on the bus, unpolled 73 ms", unit.us,
                          frame.name)
                << int(kBcDevice) << unit.code << unit.us << frame.period << int(frame.shape)
                << int(kResetOnFirstMessageLate) << 1000 << false;
    // On the VXI adapter, a reset 4 s after the last poll: messages a round of the 2 or 8 us timer
    // apart bear the same tags, and on the 64 us tick passes longer than the period stand
    // passes out on their schedule, so the frame's entries are numbered as the fewest passes
    // allow (told at least), and the messages the reset left are kept at their times.
    for (const Unit& unit : units)
        for (const Frame& frame : {frames[0], frames[1], frames[2], frames[3], frames[5], frames[6], longPasses[0]})
            QTest::addRow("VXI, %d us, %s, reset 4 s after a poll", unit.us, frame.name)
                << int(kVxiDevice) << unit.code << unit.us << frame.period << int(frame.shape)
                << int(kResetAfterLongSilence) << 1000 << true;
    // Passes that outlast the period polled seldom (each poll a few passes apart, the pointer
    // seldom where the passes' interval shows), held more than a round: on both adapters, the
    // counted one telling what the VXI one must.
    const Frame outlasting[] = {frames[3], frames[5], frames[6]};
    const std::pair<Hold, const char*> seldomHolds[] = {
        {kNoHold, "not held"}, {kHalfRound, "held half a round"}, {kRoundAndAThird, "held 1.3 rounds"},
        {kThreeRounds, "held three rounds"},
    };
    for (const int adapter : {int(kBcDevice), int(kVxiDevice)})
        for (const Unit& unit : {units[0], units[1]})
            for (const Frame& frame : outlasting)
                for (const auto& hold : seldomHolds)
                    QTest::addRow("%s%d us, %s, polled every 3.7 ms, %s", adapter == kVxiDevice ? "VXI, " : "",
                                  unit.us, frame.name, hold.second)
                        << adapter << unit.code << unit.us << frame.period << int(frame.shape) << int(hold.first)
                        << 3700 << false;
    // A run whose stop comes once the writer began the pass after the one a poll found at its
    // last entry. On the VXI adapter a few looks at passes back to back leave their interval
    // open on the 64 us tick: what the entries hold then tells alone which pass the writer
    // stopped in, and numbers the passes that ran.
    for (const int adapter : {int(kBcDevice), int(kVxiDevice)})
        for (const Unit& unit : units)
            for (const Frame& frame : {frames[0], frames[3], frames[4], frames[5], frames[6]})
                QTest::addRow("%s%d us, %s, reset in the pass after a poll at its last entry",
                              adapter == kVxiDevice ? "VXI, " : "", unit.us, frame.name)
                    << adapter << unit.code << unit.us << frame.period << int(frame.shape)
                    << int(kResetInTheNextPass) << 1000 << false;
}

// A bus controller's frame with every timer unit and frame shape, polled every millisecond
// (or as the row says) but for one hold-up, judged against the bus's own record of what the
// controller sent: every record is a message the bus carried, in the bus's order, timed within
// the tick it began in; the roll-over mark stands exactly where messages are missing; the
// passes told lacking are the passes that lack messages; the stack ring keeps the newest
// entries as the file does.
void TestTraceWatchers::controllerFrameKeptAsTheBusCarriedIt()
{
    QFETCH(int, adapter);
    QFETCH(uint16_t, unitCode);
    QFETCH(int, unitUs);
    QFETCH(int, period);
    QFETCH(int, shape);
    QFETCH(int, hold);
    QFETCH(int, pollUs);
    QFETCH(bool, passesAtLeast);
    WatchedFrame frame(adapter, unitCode, unitUs, period, FrameShape(shape), adapter == kVxiDevice, true);
    const uint64_t roundUs = frame.roundUs;
    frame.start();
    // Three passes at least, and 60 polls; the hold-up in the middle. A run stopped in the pass
    // after a poll's: five polls before it.
    const uint64_t runUs = hold == kResetInTheNextPass
                               ? 5 * uint64_t(pollUs)
                               : std::max<uint64_t>(60 * uint64_t(pollUs), 3 * frame.periodUs + 2000);
    const uint64_t holdAtUs = runUs / 2;
    bool held = false;
    // The polls come 90 us into a 0.1 ms period: polls in step with a frame whose message is
    // on the bus at every poll would never find its entry complete.
    frame.advance(hold == kFirstPollLate          ? 3 * roundUs
                  : hold == kOnFirstMessage         ? 10
                  : hold == kHeldAfterTheFirstMessage ? 500
                                                    : 1090);
    frame.poll();
    while (frame.elapsedUs < runUs) {
        if (hold == kHeldAfterTheFirstMessage && !held) {
            held = true;
            frame.advance(roundUs * 23 / 10);
            frame.poll();
            continue;
        }
        if (!held && frame.elapsedUs >= holdAtUs) {
            held = true;
            if (hold == kHalfRound || hold == kOneRound || hold == kThreeRounds || hold == kRoundAndAThird) {
                const uint64_t late = hold == kHalfRound ? roundUs / 2
                                      : hold == kOneRound ? roundUs
                                      : hold == kRoundAndAThird ? roundUs * 13 / 10
                                                                : 3 * roundUs;
                frame.advance(late);
                frame.poll();
                continue;
            }
            if (hold == kEndsAsItsEntryIsRead) {
                // Held at each status asked after the poll began, in turn, one poll each. The
                // broadcast of 32 words lasts 660 us, and the next begins 4 us after it.
                const bool longMessage = FrameShape(shape) == kLongBroadcast;
                for (int nth = 1; nth <= 4; ++nth)
                    frame.pollAsTheMessageEnds(nth, longMessage ? 664 : frame.periodUs, longMessage ? 100 : 30);
                continue;
            }
            if (hold == kMidRead || hold == kPassMidRead) {
                // Before the second entry read of the next poll (the file watcher's, or with one
                // entry the ring watcher's); the watchers' clocks go on as the bus's did.
                const uint64_t delayUs = hold == kMidRead ? roundUs : frame.periodUs;
                QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", 2, delayUs), 0);
                frame.advance(1000);
                frame.poll();
                frame.followed(delayUs);
                continue;
            }
        }
        frame.advance(uint64_t(pollUs));
        frame.poll();
    }
    if (hold == kResetMidPass)
        frame.resetMidPass();
    else if (hold == kResetInLastEntry)
        frame.resetInLastEntry();
    else if (hold == kResetInLastEntryLate)
        frame.resetInLastEntry(73000);
    else if (hold == kResetOnFirstMessage)
        frame.resetOnFirstMessage();
    else if (hold == kResetOnFirstMessageLate)
        frame.resetOnFirstMessage(73000);
    else if (hold == kResetAfterLongSilence)
        frame.resetAfter(4000000);
    else if (hold == kResetInTheNextPass)
        frame.resetInTheNextPass();
    else
        frame.stop();

    // A first poll so late that 65536 passes or more went by: the adapter's count repeats.
    const bool countAtLeast =
        passesAtLeast || (hold == kFirstPollLate && 3 * roundUs >= 65536 * std::max<uint64_t>(frame.periodUs, 100));
    // Where the reader says it could not tell how many passes went by (after its last look, the
    // passes' interval no look bounded), its count is the least there were, none where the
    // entries the writer left prove none lacking, and the pass the writer stopped in may lack
    // its last messages.
    const bool untold = frame.file->watcher->controllerEndUntold();
    const QString fault = frame.fileFault(hold == kResetMidPass || untold,
                                          countAtLeast || frame.file->watcher->controllerPassesMayBeMore(), untold);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const bool sameReads = hold != kMidRead && hold != kPassMidRead && hold != kEndsAsItsEntryIsRead;
    const QString ringFault = frame.ringFault(sameReads, hold == kResetOnFirstMessage);
    QVERIFY2(ringFault.isEmpty(), qPrintable(ringFault));
}

namespace {

// One run of the sweep below: a frame polled every millisecond, 90 us into it, and one poll
// `atUs` after the start whose `nth` call of `call` the library holds back by `holdUs`, then
// polled as before; `firstPoll`: that poll is the run's first. The trace file judged against
// the bus; `held` tells whether the poll made that call.
QString heldPollFault(int adapter, uint16_t unitCode, int unitUs, int period, FrameShape shape, uint64_t atUs,
                      const QString& call, int nth, uint64_t holdUs, bool firstPoll, bool& held)
{
    constexpr int kPollsAround = 8;
    constexpr uint64_t kPollPhaseUs = 500; // into each millisecond: after the pass of a frame every ms
    startLibrary();
    WatchedFrame frame(adapter, unitCode, unitUs, period, shape, true, false);
    frame.start();
    const auto pollOnTheMs = [&] {
        frame.advance((kPollPhaseUs + 1000 - frame.elapsedUs % 1000) % 1000);
        frame.poll();
    };
    for (int k = 0; k < (firstPoll ? 0 : kPollsAround); ++k) {
        frame.advance(1000);
        pollOnTheMs();
    }
    frame.advance(atUs - frame.elapsedUs);
    if (vx3emu_delay_call(qPrintable(call), nth, holdUs) != 0)
        qFatal("no delay");
    const uint64_t before = vx3emu_now();
    frame.poll();
    held = vx3emu_now() != before;
    vx3emu_clear_faults();
    frame.followed(vx3emu_now() - before);
    for (int k = 0; k < kPollsAround; ++k) {
        frame.advance(1000);
        pollOnTheMs();
    }
    frame.stop();
    // A message on the bus nearly all the time: hardly a poll finds its entry complete, and its
    // tags tell the passes the polls missed too coarsely to count them all.
    return frame.fileFault(false, shape == kLongBroadcast);
}

} // namespace

void TestTraceWatchers::controllerPollHeldAtEachReadKeepsTheBus_data()
{
    // Tens of thousands of runs of the emulated bus: a test of its own in the suite, beside the others.
    if (!qEnvironmentVariableIsSet("TAVRIN_POLL_SWEEP"))
        QSKIP("run as tst_trace_watchers_poll_sweep");
    QTest::addColumn<int>("adapter");
    QTest::addColumn<int>("period"); // in 100 us
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("spanUs"); // the poll slides over it every 10 us: a pass and the time to the next
    QTest::addColumn<int>("holdUs");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("calls"); // the most a poll makes
    QTest::addColumn<bool>("firstPoll"); // the poll held is the run's first, in its first pass
    // The calls a poll of a frame makes, each with the most of it a poll makes. A look of the VXI
    // adapter's reads more (the timer, entry 0, the last entry, those around the pointer, the
    // state), twice a poll. An entry's status is asked before and after its words.
    const auto callsOfAPoll = [](int adapter, FrameShape shape) {
        const int entries = int(entriesOf(shape));
        const int read = adapter == kVxiDevice ? entries + 8 : entries;
        return std::vector<std::pair<const char*, int>>{
            {"msp_ReadReg", adapter == kVxiDevice ? 12 : 9},
            {"msp_RetrieveMessage", read},
            {"msp_GetMessageStatus", 2 * read},
        };
    };
    struct Frame { FrameShape shape; int period; int spanUs; const char* name; };
    const Frame frames[] = {
        {kFourReceives, 10, 1000, "4 receives every ms"},
        {kFourReceives, 1, 340, "4 receives back to back"},
        {kLongMessageAndOne, 1, 730, "32 words and one more back to back"},
    };
    const std::pair<int, const char*> holds[] = {{600, "0.6 ms"}, {131072, "a round"}};
    for (const int adapter : {int(kBcDevice), int(kVxiDevice)})
        for (const Frame& frame : frames)
            for (const auto& hold : holds) {
                for (const auto& call : callsOfAPoll(adapter, frame.shape))
                    QTest::addRow("%s, %s, held %s at %s", adapter == kVxiDevice ? "VXI" : "PCI", frame.name,
                                  hold.second, call.first)
                        << adapter << frame.period << int(frame.shape) << frame.spanUs << hold.first
                        << QString::fromLatin1(call.first) << call.second << false;
            }
    // The run's first poll held in the frame's first pass, where no entry was written before
    // (a loaded machine takes the watcher off the processor just after the start): the last
    // entry never written, the one on the bus is the first pass's, however long the look took.
    // Held for less than a message too, on the VXI adapter, whose look alone tells the pass.
    const Frame firstPasses[] = {frames[0], frames[1], frames[2],
                                 {kLongBroadcast, 1, 700, "a broadcast of 32 words every 0.1 ms"}};
    const std::pair<int, const char*> firstPassHolds[] = {{60, "60 us"}, {600, "0.6 ms"}};
    for (const int adapter : {int(kBcDevice), int(kVxiDevice)})
        for (const Frame& frame : firstPasses)
            for (const auto& hold : firstPassHolds) {
                if (adapter != kVxiDevice && hold.first < 600)
                    continue;
                for (const auto& call : callsOfAPoll(adapter, frame.shape))
                    QTest::addRow("%s, %s, its first poll held %s at %s in the first pass",
                                  adapter == kVxiDevice ? "VXI" : "PCI", frame.name, hold.second, call.first)
                        << adapter << frame.period << int(frame.shape) << frame.spanUs << hold.first
                        << QString::fromLatin1(call.first) << call.second << true;
            }
}

// The watcher taken off the processor in the middle of a poll: before each of its library
// calls in turn, at every 10 us of a frame's passes, for 0.6 ms or a whole round of the 2 us
// timer. Whatever it read before and after the hold-up, its trace is the bus's: each record
// a message the bus carried, timed within its tick, the mark exactly where messages are
// missing, the passes told lacking those that lack messages.
void TestTraceWatchers::controllerPollHeldAtEachReadKeepsTheBus()
{
    QFETCH(int, adapter);
    QFETCH(int, period);
    QFETCH(int, shape);
    QFETCH(int, spanUs);
    QFETCH(int, holdUs);
    QFETCH(QString, call);
    QFETCH(int, calls);
    QFETCH(bool, firstPoll);
    int held = 0;
    QStringList faults;
    for (int offset = 0; offset < spanUs; offset += 10)
        for (int nth = 1; nth <= calls; ++nth) {
            bool made = false;
            const QString fault =
                heldPollFault(adapter, kUnit2us, 2, period, FrameShape(shape), uint64_t((firstPoll ? 0 : 10000) + offset),
                              call, nth, uint64_t(holdUs), firstPoll, made);
            held += made ? 1 : 0;
            if (made && !fault.isEmpty())
                faults << QStringLiteral("%1 us into it, call %2: %3").arg(offset).arg(nth).arg(fault);
        }
    QVERIFY(held > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 of %2 held polls: %3")
                                              .arg(faults.size())
                                              .arg(held)
                                              .arg(faults.mid(0, 3).join(QStringLiteral("; ")))));
}

namespace {

// The emulated bus's clock as a watcher's wall clock, on a machine that keeps the watcher's
// thread off the processor for `heldUs` before its first reading of the clock, while the bus
// runs on.
class ThreadRunLateClock : public BusClock {
public:
    explicit ThreadRunLateClock(uint64_t heldUs) : held_us_(heldUs) {}
    void holdThread(const QThread* thread) { thread_ = thread; }
    bool held() const { return held_.load(); }
    qint64 nowMs() override
    {
        holdOnce();
        return BusClock::nowMs();
    }
    qint64 nowUs() override
    {
        holdOnce();
        return BusClock::nowUs();
    }

private:
    void holdOnce()
    {
        if (QThread::currentThread() != thread_ || held_.load())
            return;
        vx3emu_advance(held_us_);
        held_.store(true);
    }

    const uint64_t held_us_;
    const QThread* thread_ = nullptr;
    std::atomic<bool> held_{false};
};

} // namespace

namespace {

// One poll of the file's watcher on a machine that runs it slowly: each of its calls of the
// functions in `calls` held back by `perCallUs` of bus time before it runs.
void pollSlowly(WatchedFrame& frame, const QStringList& calls, uint64_t perCallUs)
{
    constexpr int kMostCallsOfAKind = 200; // more than a poll makes
    for (const QString& call : calls)
        for (int nth = 1; nth <= kMostCallsOfAKind; ++nth)
            if (vx3emu_delay_call(qPrintable(call), nth, perCallUs) != 0)
                qFatal("no delay");
    const uint64_t before = vx3emu_now();
    frame.file->watcher->pollOnce();
    vx3emu_clear_faults();
    frame.followed(vx3emu_now() - before);
}

} // namespace

void TestTraceWatchers::controllerReadSlowlyKeepsTheBus_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QStringList>("calls"); // held back at each of the poll's calls of these
    QTest::addColumn<int>("perCallUs");
    const QStringList every{QStringLiteral("msp_ReadReg"), QStringLiteral("msp_GetMessageStatus"),
                            QStringLiteral("msp_RetrieveMessage")};
    const QStringList words{QStringLiteral("msp_RetrieveMessage")};
    QTest::newRow("long and short, every call held 7 us") << int(kLongMessageAndOne) << every << 7;
    QTest::newRow("long and short, every call held 10 us") << int(kLongMessageAndOne) << every << 10;
    QTest::newRow("long and short, every call held 15 us") << int(kLongMessageAndOne) << every << 15;
    QTest::newRow("long and short, each entry's words held 20 us") << int(kLongMessageAndOne) << words << 20;
    // Every look outlasts a pass: no look ever shows how long a pass is.
    QTest::newRow("four receives, every call held 400 us") << int(kFourReceives) << every << 400;
    QTest::newRow("four receives, each entry's words held 300 us") << int(kFourReceives) << words << 300;
}

// A frame whose passes outlast their 0.1 ms period on the VXI adapter (a long message and a
// short one, or four receives, back to back), read by a watcher whose every look at the writer
// takes tens of microseconds or more (a slower or busier machine): the pointer comes back to the
// entry it stood at as soon as the message before it ends a pass later, so a look may span a
// whole pass, or every look may. Polled about every millisecond for three rounds of the 2 us
// timer, and judged against the bus: every record a message the bus carried, in order, the mark
// exactly where messages are missing, the passes told lacking those that lack them (no more
// than lack them where the watcher tells the count may be short).
void TestTraceWatchers::controllerReadSlowlyKeepsTheBus()
{
    QFETCH(int, shape);
    QFETCH(QStringList, calls);
    QFETCH(int, perCallUs);
    WatchedFrame frame(kVxiDevice, kUnit2us, 2, 1, FrameShape(shape), true, false);
    frame.start();
    // Never in step with the passes: 0.7 to 1.3 ms apart.
    uint32_t seed = 12345;
    while (frame.elapsedUs < 3 * frame.roundUs) {
        seed = seed * 1103515245u + 12345u;
        frame.advance(700 + (seed >> 16) % 600);
        pollSlowly(frame, calls, uint64_t(perCallUs));
    }
    frame.stop();
    const QString fault = frame.fileFault(false, frame.file->watcher->controllerPassesMayBeMore());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestTraceWatchers::controllerEndedLongAfterTheLastLookKeepsTheBus_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("lateMs"); // the last poll after the one before
    for (const int command : {int(MSP_CMD_STOP_FRAME), int(MSP_CMD_RESET)})
        for (const int late : {15, 25, 45})
            QTest::addRow("%s, the last poll %d ms late", command == MSP_CMD_STOP_FRAME ? "stopped" : "reset", late)
                << command << late;
}

// Two short messages every 10 ms on the VXI adapter, polled every few milliseconds, then ended
// (stopped, or reset as a counted run is) a while after the last poll, and read once more: one
// pass or more ran in between, and the stack holds only the last. The frame's gaps are noted as
// the controller's window notes those of the frames it loads: its passes cannot outlast the
// period, so the tags tell how many ran, and the trace is the bus's exactly, marked where
// messages lack and nowhere else, its count of passes lacking exact. (Not knowing the gaps, a
// pass could last some 68 ms, and after a reset the reader could tell neither.)
void TestTraceWatchers::controllerEndedLongAfterTheLastLookKeepsTheBus()
{
    QFETCH(int, command);
    QFETCH(int, lateMs);
    WatchedFrame frame(kVxiDevice, kUnit64us, 64, 100, kTwoInOneTick, true, false, true);
    frame.start();
    uint32_t seed = 4321;
    while (frame.elapsedUs < 200000) {
        seed = seed * 1103515245u + 12345u;
        frame.advance(2300 + (seed >> 16) % 1400);
        frame.poll();
    }
    frame.advance(uint64_t(lateMs - 5) * 1000);
    QCOMPARE(msp_WriteReg(frame.bc.handle, 3, uint16_t(command)), 0);
    frame.advance(5000);
    frame.poll();
    QVERIFY(!frame.file->watcher->controllerPassesMayBeMore());
    QVERIFY(!frame.file->watcher->controllerEndUntold());
    const QString fault = frame.fileFault(false, false);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestTraceWatchers::controllerEndedBeforeASlowFirstLookIsNotCountedOnThePeriod_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("command"); // that ends the run before the first look
    QTest::addColumn<int>("perCallUs");
    QTest::addColumn<int>("runMs"); // before the run ends
    QTest::addColumn<bool>("unit64us"); // else 2 us
    const struct {
        int shape;
        const char* name;
        int runMs;
        bool unit64us;
    } frames[] = {{kFourReceives, "four receives", 25, false},
                  {kLongMessageAndOne, "long and short", 25, false},
                  // Passes of some 150 ms, more than a few messages at their longest last; a
                  // timer whose round is longer than the run, so that the tags tell the times.
                  {kFourFiftyMsApart, "four receives 50 ms apart, 64 us timer", 1000, true}};
    for (const auto& frame : frames)
        for (const int command : {int(MSP_CMD_STOP_FRAME), int(MSP_CMD_RESET)})
            for (const int perCallUs : {400, 1500})
                QTest::addRow("%s, %s after %d ms, every call held %d us", frame.name,
                              command == MSP_CMD_STOP_FRAME ? "stopped" : "reset", frame.runMs, perCallUs)
                    << frame.shape << command << perCallUs << frame.runMs << frame.unit64us;
}

// A frame whose passes outlast their 0.1 ms period on the VXI adapter, run unpolled for a while
// and ended (stopped, or reset as a counted run is), then looked at once by a watcher whose
// every call takes a good part of a pass or more (a loaded machine): the writer stands still,
// so the look finds the frame as it stays, but its length tells nothing of how long a pass is,
// and no look before told it either. The passes it counts are never more than the bus carried
// whole (numbered on the period they would be several times as many); the trace is judged
// against the bus's own record as everywhere.
void TestTraceWatchers::controllerEndedBeforeASlowFirstLookIsNotCountedOnThePeriod()
{
    QFETCH(int, shape);
    QFETCH(int, command);
    QFETCH(int, perCallUs);
    QFETCH(int, runMs);
    QFETCH(bool, unit64us);
    WatchedFrame frame(kVxiDevice, unit64us ? kUnit64us : kUnit2us, unit64us ? 64 : 2, 1, FrameShape(shape), true,
                       false);
    frame.start();
    frame.advance(uint64_t(runMs) * 1000);
    QCOMPARE(msp_WriteReg(frame.bc.handle, 3, uint16_t(command)), 0);
    frame.advance(1000);
    pollSlowly(frame, {QStringLiteral("msp_ReadReg"), QStringLiteral("msp_GetMessageStatus"),
                       QStringLiteral("msp_RetrieveMessage")},
               uint64_t(perCallUs));
    frame.advance(1000);
    frame.poll();
    const QString fault = frame.fileFault(true, frame.file->watcher->controllerPassesMayBeMore(), true);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestTraceWatchers::controllerTraceThreadRunLateKeepsTheBusTimes_data()
{
    QTest::addColumn<int>("adapter");
    QTest::addColumn<int>("period"); // in 100 us
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("lateUs");
    // Over half a round of the 2 us timer (65.5 ms), as seen on a loaded machine, and over a
    // whole one.
    for (const int adapter : {int(kBcDevice), int(kVxiDevice)})
        for (const int lateUs : {136000, 300000}) {
            const char* name = adapter == kVxiDevice ? "VXI" : "PCI";
            QTest::addRow("%s, 4 receives back to back every 0.1 ms, the thread runs %d ms late", name, lateUs / 1000)
                << adapter << 1 << int(kFourReceives) << lateUs;
            QTest::addRow("%s, 4 receives every 10 ms, the thread runs %d ms late", name, lateUs / 1000)
                << adapter << 100 << int(kFourReceives) << lateUs;
        }
}

// A controller's trace started as its window starts it: the controller first, then the trace's
// thread, which a loaded machine may run only a good while later, the controller's timer going
// on meanwhile. Its times count from the controller's start all the same: judged against the
// bus's own record (a first poll that late lacks the passes before it, marked; the VXI adapter,
// without a pass count, tells them at least).
void TestTraceWatchers::controllerTraceThreadRunLateKeepsTheBusTimes()
{
    QFETCH(int, adapter);
    QFETCH(int, period);
    QFETCH(int, shape);
    QFETCH(int, lateUs);
    const uint32_t entries = entriesOf(FrameShape(shape));
    const Bc bc = openBc(int(entries), uint16_t(period), kUnit2us, adapter);
    buildFrame(bc, FrameShape(shape));
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    QCOMPARE(msp_LoadFrame(bc.frame, MSP_BC_REPEAT), 0);
    ThreadRunLateClock clock{uint64_t(lateUs)};
    Recording rec(false, 1, bc.handle, bc.frame, nullptr, &clock); // prepared before the start
    clock.holdThread(rec.watcher.get());
    const uint64_t started = vx3emu_now();
    QCOMPARE(msp_WriteReg(bc.handle, 0, 0x0008), 0);
    QCOMPARE(msp_WriteReg(bc.handle, 3, 0x000A), 0);
    rec.watcher->startAfterTheDevice(QThread::InheritPriority);
    QTRY_VERIFY_WITH_TIMEOUT(clock.held(), 20000);
    QTest::qWait(20); // a few polls of the bus as it stands
    rec.watcher->stop(); // after its last poll
    const std::vector<vx3emu_bus_item> sent = sentByTheController();
    const QString fault = judgedAgainstTheBus(rec.messages(), sent, started, 2, entries,
                                              rec.watcher->missedPassCount(), false, adapter == kVxiDevice);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 sent, %2 kept: %3")
                                             .arg(sent.size())
                                             .arg(rec.trace->size())
                                             .arg(fault)));
}

void TestTraceWatchers::controllerTraceStartedLateKeepsTheBusTimes_data()
{
    QTest::addColumn<int>("adapter");
    QTest::addColumn<int>("heldAfterUs");  // the window held between the start command and the trace's start
    QTest::addColumn<int>("heldDuringUs"); // the start command itself held before it reached the adapter
    // Over half a round of the 2 us timer (65.5 ms), and over a whole one.
    for (const int adapter : {int(kBcDevice), int(kVxiDevice)})
        for (const int heldUs : {70000, 200000})
            QTest::addRow("%s, the window held %d ms after the start command",
                          adapter == kVxiDevice ? "VXI" : "PCI", heldUs / 1000)
                << adapter << heldUs << 0;
    // Less than a round, and more; less and more than half a round.
    QTest::newRow("PCI, the start command held 40 ms") << int(kBcDevice) << 0 << 40000;
    QTest::newRow("PCI, the start command held 100 ms") << int(kBcDevice) << 0 << 100000;
    QTest::newRow("VXI, the start command held 100 ms") << int(kVxiDevice) << 0 << 100000;
    QTest::newRow("VXI, the start command held 150 ms") << int(kVxiDevice) << 0 << 150000;
}

// A controller's trace as its window starts it: the start command, then the polling thread's
// start, and only then the trace's (trace::TraceControl::start), which a loaded machine may
// hold up a good while, the controller's timer going on meanwhile. Four receives back to back
// every 0.1 ms on the 2 us timer, polled for 3 ms of the bus: every time counts from the
// controller's start all the same, judged against the bus's own record (the VXI adapter,
// without a pass count, tells the passes lacking at least). The start command itself held
// less than a round of the timer leaves one count of its rounds that fits; held longer, the
// trace cannot tell them from the clock, and its first record says so (polled before the bus
// moves on, it lost nothing before).
void TestTraceWatchers::controllerTraceStartedLateKeepsTheBusTimes()
{
    QFETCH(int, adapter);
    QFETCH(int, heldAfterUs);
    QFETCH(int, heldDuringUs);
    constexpr int kTimerRoundUs = 65536 * 2;
    const uint32_t entries = entriesOf(kFourReceives);
    const Bc bc = openBc(int(entries), 1, kUnit2us, adapter);
    buildFrame(bc, kFourReceives);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    QCOMPARE(msp_LoadFrame(bc.frame, MSP_BC_REPEAT), 0);
    BusClock clock;
    Recording rec(false, 1, bc.handle, bc.frame, nullptr, &clock); // prepared before the start
    rec.watcher->startBeforeTheDevice(QThread::InheritPriority);
    QCOMPARE(msp_WriteReg(bc.handle, 0, 0x0008), 0);
    if (heldDuringUs > 0)
        QCOMPARE(vx3emu_delay_call("msp_WriteReg", 1, uint64_t(heldDuringUs)), 0);
    uint64_t started = 0;
    rec.watcher->runDeviceStart([&] {
        QCOMPARE(msp_WriteReg(bc.handle, 3, 0x000A), 0); // held before it runs
        started = vx3emu_now();
    });
    vx3emu_advance(uint64_t(heldAfterUs));
    rec.watcher->startAfterTheDevice(QThread::InheritPriority);
    // Steps shorter than a message, a few polls of the bus as it stands after each.
    for (int step = 0; step < 50; ++step) {
        QTest::qWait(3);
        vx3emu_advance(60);
    }
    QTest::qWait(3);
    rec.watcher->stop(); // after its last poll
    std::vector<trace::Message> kept = rec.messages();
    if (heldDuringUs > kTimerRoundUs) {
        // Judged as the others past the mark: the count that fits was the fewest.
        QVERIFY(!kept.empty());
        QVERIFY2(kept[0].isRollOver(), "the first record does not tell that its time may be a round out");
        kept[0].wordCount &= uint16_t(~trace::Message::kRollOverMark);
    }
    const std::vector<vx3emu_bus_item> sent = sentByTheController();
    const QString fault = judgedAgainstTheBus(kept, sent, started, 2, entries, rec.watcher->missedPassCount(), false,
                                              adapter == kVxiDevice);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 sent, %2 kept: %3")
                                             .arg(sent.size())
                                             .arg(rec.trace->size())
                                             .arg(fault)));
}

void TestTraceWatchers::doubleReceiveMarksTheFirstSuperseded_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<bool>("onePoll");
    QTest::newRow("file, one poll") << false << true;
    QTest::newRow("ring, one poll") << true << true;
    QTest::newRow("file, two polls") << false << false;
    QTest::newRow("ring, two polls") << true << false;
}

void TestTraceWatchers::doubleReceiveMarksTheFirstSuperseded()
{
    QFETCH(bool, ring);
    QFETCH(bool, onePoll);
    const Rt rt = openRt(5);
    Recording rec(ring, 2, rt.handle, rt.stack);
    const Bc bc = openBc(3);
    addMessage(bc, 1, 5, 5, 0, 2, {1, 2}, 2000);
    addMessage(bc, 2, 5, 7, 0, 1, {}, 2000); // a transmit between them uses no receive buffer
    addMessage(bc, 1, 5, 5, 0, 2, {3, 4});
    startBc(bc, MSP_BC_ONCE);
    if (!onePoll) {
        vx3emu_advance(3000);
        rec.watcher->pollOnce();
    }
    vx3emu_advance(10000);
    rec.watcher->pollOnce();
    const auto messages = rec.messages();
    QCOMPARE(messages.size(), size_t(3));
    QCOMPARE(messages[0].isSuperseded(), onePoll);
    QVERIFY(!messages[1].isSuperseded());
    QVERIFY(!messages[2].isSuperseded());
    QCOMPARE(int(messages[0].dataWordCount()), 2);
    // The terminal's own timer dates its messages: they start 2 ms apart.
    QCOMPARE(messages[1].time - messages[0].time, uint64_t(2000));
    QCOMPARE(messages[2].time - messages[1].time, uint64_t(2000));
}

void TestTraceWatchers::ringKeepsTheNewestEntries()
{
    // A zone away from UTC: the ring's times are shown in local time.
    struct LocalZone {
        QByteArray previous = qgetenv("TZ");
        bool had = qEnvironmentVariableIsSet("TZ");
        LocalZone() { qputenv("TZ", "<+07>-7"); tzset(); }
        ~LocalZone() { had ? qputenv("TZ", previous) : qunsetenv("TZ"); tzset(); }
    } zone;
    const Mt mt = openMt(); // 64 entries
    Recording rec(true, 4, mt.handle, mt.commands);
    const Bc bc = receivesToTerminal5(70, -1);
    startBc(bc, MSP_BC_ONCE);
    for (int ms = 0; ms < 8; ++ms) {
        vx3emu_advance(1000);
        rec.watcher->pollOnce();
    }
    auto* ring = static_cast<trace::StackTrace*>(rec.trace.get());
    QCOMPARE(ring->size(), 64u);
    QCOMPARE(ring->start(), 6u);
    const auto messages = rec.messages();
    QCOMPARE(messages[0].command, uint16_t(5 << 11 | 7 << 5 | 1)); // the 7th message
    QCOMPARE(messages[63].command, uint16_t(5 << 11 | 10 << 5 | 3)); // the 70th
    for (size_t i = 1; i < messages.size(); ++i)
        QVERIFY(messages[i].time > messages[i - 1].time);
    // The newest entry is dated around now (from the first poll's time on by the bus, whose
    // clock runs ahead of the wall clock here), not when the ring first filled.
    const qint64 newestAge = ring->baseTime().addMSecs(qint64(messages[63].time / 1000)).msecsTo(QDateTime::currentDateTime());
    QVERIFY(qAbs(newestAge) < 60000);
    QCOMPARE(ring->baseTime().offsetFromUtc(), 7 * 3600);
}

// The first poll dates the ring's newest entry at the poll's wall time less the entry's age
// on the adapter's timer; from then on each entry follows the one before by the bus, so the
// time the view shows for a message stays the same, to the microsecond, while the ring laps
// and older messages leave it (also when the message has become the oldest, shown first).
void TestTraceWatchers::ringEntriesKeepTheirShownTimes()
{
    const Mt mt = openMt(); // 64 entries
    Recording rec(true, 4, mt.handle, mt.commands);
    const Bc bc = receivesToTerminal5(200, -1, 2000); // 2 ms apart: 3 laps of the ring
    startBc(bc, MSP_BC_ONCE);
    auto* ring = static_cast<trace::StackTrace*>(rec.trace.get());
    vx3emu_advance(5000); // 3 messages, the newest 1 ms old
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    rec.watcher->pollOnce();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    trace::Message newest;
    QVERIFY(ring->message(ring->size() - 1, newest));
    const qint64 dated = ring->baseTime().addMSecs(qint64((ring->baseMicroseconds() + newest.time) / 1000)).toMSecsSinceEpoch();
    QVERIFY2(dated >= before - 3 && dated <= after + 1,
             qPrintable(QStringLiteral("%1 ms after the poll").arg(dated - before)));

    QHash<uint16_t, qint64> shown; // by command word: every message of the frame has its own
    int looks = 0;
    for (int poll = 0; poll < 45; ++poll) {
        vx3emu_advance(10000);
        rec.clock.advance(10);
        rec.watcher->pollOnce();
        for (unsigned i = 0; i < ring->size(); ++i) {
            trace::Message m;
            QVERIFY(ring->message(i, m));
            const qint64 us = shownMicroseconds(*ring, i);
            const auto known = shown.constFind(m.command);
            if (known == shown.constEnd()) {
                shown.insert(m.command, us);
                continue;
            }
            ++looks;
            QVERIFY2(qAbs(us - known.value()) <= 64,
                     qPrintable(QStringLiteral("poll %1, message %2 of the ring: shown %3 us, before %4 us")
                                    .arg(poll).arg(i).arg(us).arg(known.value())));
        }
    }
    QCOMPARE(ring->size(), 64u);
    QCOMPARE(shown.size(), 200);
    QVERIFY(looks > 0);

    // The ring's text export gives every message the time the view shows.
    const QVector<qint64> exported = exportedMicroseconds(*ring, rec.dir.filePath(QStringLiteral("ring.txt")));
    QCOMPARE(exported.size(), int(ring->size()));
    for (unsigned i = 0; i < ring->size(); ++i)
        QCOMPARE(exported[int(i)], shownMicroseconds(*ring, i));
}

void TestTraceWatchers::stopReadsWhatCameSinceTheLastPoll_data()
{
    QTest::addColumn<bool>("ring");
    QTest::newRow("stack ring") << true;
    QTest::newRow("trace file") << false;
}

// A run that ends between two polls of the running watcher: stopping it right after the
// bus sent its last messages still records them.
void TestTraceWatchers::stopReadsWhatCameSinceTheLastPoll()
{
    QFETCH(bool, ring);
    const Mt mt = openMt();
    Recording rec(ring, 4, mt.handle, mt.commands);
    const Bc bc = receivesToTerminal5(3);
    rec.watcher->start();
    QThread::msleep(20); // the watcher is polling an idle bus
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(1000); // the three messages, then at once:
    rec.watcher->stop();
    QCOMPARE(rec.trace->size(), 3u);
}

void TestTraceWatchers::lapOfTheAdapterStackIsMarked()
{
    const Mt mt = openMt(); // 64 entries
    Recording rec(false, 4, mt.handle, mt.commands);
    const Bc bc = receivesToTerminal5(90, -1);
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(500);
    rec.watcher->pollOnce(); // a few messages
    const uint32_t first = rec.trace->size();
    QVERIFY(first > 0 && first < 20);
    vx3emu_advance(20000); // the rest: more than a lap of the stack before the next poll
    rec.watcher->pollOnce();
    const auto messages = rec.messages();
    QVERIFY(messages.size() > first);
    QVERIFY(messages[first].isRollOver());
    for (size_t i = first + 1; i < messages.size(); ++i)
        QVERIFY(!messages[i].isRollOver());
}

void TestTraceWatchers::lappedStackIsReadOldestFirst_data()
{
    QTest::addColumn<bool>("ring");
    QTest::newRow("file") << false;
    QTest::newRow("ring") << true;
}

// The bus outruns the watcher by more than the adapter's stack holds: the library then hands
// out the whole stack from its read position, the newest entries first. The watcher puts the
// batch oldest first and reads the entries left behind its read position by index at the next
// polls: the one loss is marked, and every other record follows the one before by the bus's
// 24 us, in this poll and all after it.
void TestTraceWatchers::lappedStackIsReadOldestFirst()
{
    QFETCH(bool, ring);
    const Mt mt = openMt(); // 64 entries, 1.5 ms of these messages
    StatCollectorHolder holder;
    CountingCollector collector;
    holder.set(&collector);
    Recording rec(ring, 4, mt.handle, mt.commands, &holder);
    const Bc bc = shortestMessagesRepeated();
    vx3emu_advance(1000);
    rec.watcher->pollOnce();
    // More than a lap of the stack, again before the reading is back in step, then polls a
    // little late and in time.
    std::vector<int> advances{2500, 2000, 1300, 200, 1300, 200};
    advances.insert(advances.end(), 30, 500); // then some laps of the stack polled in time
    for (const int us : advances) {
        vx3emu_advance(us);
        rec.watcher->pollOnce();
        QCOMPARE(unmarkedOtherSteps(rec.messages()), 0);
    }
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    vx3emu_advance(1000);
    rec.watcher->pollOnce();
    const auto messages = rec.messages();
    QCOMPARE(unmarkedOtherSteps(messages), 0);
    int marks = 0;
    for (const auto& m : messages)
        marks += m.isRollOver() ? 1 : 0;
    QVERIFY(marks <= 2); // the two laps
    if (!ring) {
        // Every message read is in the file once, and each loss is as long as its record's
        // time jumps.
        vx3emu_stats stats{};
        QCOMPARE(vx3emu_get_stats(kBcDevice, &stats), 0);
        QCOMPARE(uint64_t(collector.messages), uint64_t(messages.size()));
        QCOMPARE(marks, 2);
        QCOMPARE(uint64_t(messages.size()) + lostAtMarks(messages), stats.bc_messages);
    }
}

void TestTraceWatchers::lappedStackReadWhileTheAdapterWrites_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<bool>("largeStack");
    QTest::addColumn<int>("lapUs");
    QTest::addColumn<int>("silenceUs");
    QTest::addColumn<int>("delayedRead");
    QTest::addColumn<int>("delayUs");
    // A lap of a 4096-entry stack, then the bus falls silent for longer than the ticks left
    // before the oldest entry: read by age on the timer alone, the oldest looked newest.
    QTest::newRow("file, silent after a lap") << false << true << 110000 << 40000 << 0 << 0;
    QTest::newRow("ring, silent after a lap") << true << true << 110000 << 40000 << 0 << 0;
    // The watcher is pre-empted in the middle of reading a lapped 64-entry stack while the
    // bus goes on: the writer passes the library's read position, or goes round once more.
    QTest::newRow("file, writer passes the reader") << false << false << 1656 << 0 << 21 << 400;
    QTest::newRow("ring, writer passes the reader") << true << false << 1656 << 0 << 21 << 400;
    QTest::newRow("file, writer goes round again") << false << false << 1656 << 0 << 30 << 1700;
    QTest::newRow("ring, writer goes round again") << true << false << 1656 << 0 << 30 << 1700;
}

// The adapter laps the watcher's reading, and goes on writing while the watcher reads: no
// record's time steps back or jumps without the roll-over mark, in that poll or any after it,
// and in the file each mark stands for as many messages as were lost.
void TestTraceWatchers::lappedStackReadWhileTheAdapterWrites()
{
    QFETCH(bool, ring);
    QFETCH(bool, largeStack);
    QFETCH(int, lapUs);
    QFETCH(int, silenceUs);
    QFETCH(int, delayedRead);
    QFETCH(int, delayUs);
    const Mt mt = largeStack ? openMt(0x1800, kUnit2us, kMtDevice, 0x0300, MSP_OPEN_BOARD_RAM) : openMt();
    StatCollectorHolder holder;
    CountingCollector collector;
    holder.set(&collector);
    Recording rec(ring, 4, mt.handle, mt.commands, &holder);
    const Bc bc = shortestMessagesRepeated();
    const auto pollAfter = [&rec](int us) {
        vx3emu_advance(uint64_t(us));
        rec.clock.advance(us / 1000);
        rec.watcher->pollOnce();
        return unmarkedOtherSteps(rec.messages());
    };
    QCOMPARE(pollAfter(1000), 0);
    vx3emu_advance(uint64_t(lapUs));
    rec.clock.advance(lapUs / 1000);
    const uint32_t afterLap = rec.trace->size();
    if (silenceUs > 0)
        msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    if (delayUs > 0)
        QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", delayedRead + 1, uint64_t(delayUs)), 0);
    QCOMPARE(pollAfter(silenceUs), 0);
    vx3emu_clear_faults();
    for (int poll = 0; poll < 8; ++poll)
        QCOMPARE(pollAfter(1000), 0);
    QVERIFY(ring || silenceUs > 0 || rec.trace->size() > afterLap);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    QCOMPARE(pollAfter(1000), 0);
    if (!ring) {
        const auto messages = rec.messages();
        vx3emu_stats stats{};
        QCOMPARE(vx3emu_get_stats(kBcDevice, &stats), 0);
        QCOMPARE(uint64_t(collector.messages), uint64_t(messages.size()));
        QCOMPARE(uint64_t(messages.size()) + lostAtMarks(messages), stats.bc_messages);
    }
}

void TestTraceWatchers::starvedWatcherAddsPeriodsOncePerBatch_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("preemptedMs");
    QTest::newRow("file, 1 ms") << false << 1;
    QTest::newRow("ring, 1 ms") << true << 1;
    QTest::newRow("file, 140 ms") << false << 140;
    QTest::newRow("ring, 140 ms") << true << 140;
}

// A loaded machine takes the watcher off the processor between its clock readings, for
// longer than a timer period (131 ms at 2 us) in the worse rows: the messages of one poll
// were still read together, and only a poll's first message may carry whole periods (with
// the roll-over mark when the poll came later than the timer can tell).
void TestTraceWatchers::starvedWatcherAddsPeriodsOncePerBatch()
{
    QFETCH(bool, ring);
    QFETCH(int, preemptedMs);
    const Mt mt = openMt(0x1800, kUnit2us, kMtDevice, 0x0300, MSP_OPEN_BOARD_RAM); // 4096 entries
    PreemptedClock clock(preemptedMs);
    Recording rec(ring, 4, mt.handle, mt.commands, nullptr, &clock);
    const Bc bc = shortestMessagesRepeated();
    for (int poll = 0; poll < 5; ++poll) {
        vx3emu_advance(1000);
        rec.watcher->pollOnce();
    }
    const auto messages = rec.messages();
    QVERIFY(messages.size() > 150);
    QCOMPARE(unmarkedOtherSteps(messages), 0);
    int marks = 0;
    for (size_t i = 1; i < messages.size(); ++i)
        marks += messages[i].isRollOver() ? 1 : 0;
    QCOMPARE(marks, preemptedMs > 132 ? 4 : 0); // the first message of each later poll
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
}

void TestTraceWatchers::libraryReadErrorsAreCounted()
{
    const Mt mt = openMt();
    Recording rec(false, 4, mt.handle, mt.commands);
    QSignalSpy errors(rec.watcher.get(), &MTTraceWatcher::error);
    const Bc bc = receivesToTerminal5(3);
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(1000);
    QCOMPARE(vx3emu_fail_call("msp_RetrieveMessage", MSP_ERR_INTERNAL_ALGORITHM, 1, 0), 0);
    rec.watcher->pollOnce();
    QCOMPARE(rec.watcher->readErrorCount(), uint64_t(1));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(rec.trace->size(), 0u);
    rec.watcher->pollOnce(); // the messages were not lost
    QCOMPARE(rec.trace->size(), 3u);
    QCOMPARE(vx3emu_fail_call("msp_ReadReg", MSP_ERR_INVALID_PARAMETER, 1, 0), 0);
    rec.watcher->pollOnce();
    QCOMPARE(errors.count(), 2);
    QVERIFY(errors.last().at(0).toString().startsWith(QStringLiteral("Не могу узнать текущее значение таймера: ")));
}

void TestTraceWatchers::failedWriteReachesTheUser()
{
    const Mt mt = openMt();
    Recording rec(false, 4, mt.handle, mt.commands);
    fixture::RecordedMessages sink;
    // Until the failure has been reported; a failing check takes the sink out too.
    std::optional<mko::core::Output::ScopedHandler> sink_installed(std::in_place, &sink);
    QObject gui;
    trace::reportErrorsToUser(*rec.watcher, &gui);
    auto* collector = static_cast<trace::TraceCollector*>(rec.watcher.get());

    // A file-size limit stands in for a full disk: room for the header and 5 records.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 48 + 5 * 88 + 10;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Bc bc = receivesToTerminal5(12);
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(400); // about 5 messages
    rec.watcher->pollOnce();
    const uint32_t firstPoll = rec.trace->size();
    vx3emu_advance(5000);
    rec.watcher->pollOnce();
    rec.watcher->pollOnce();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    QCoreApplication::processEvents();
    sink_installed.reset();

    QVERIFY(collector->incomplete());
    QCOMPARE(sink.texts.size(), 1); // once, not at every poll
    QVERIFY(!sink.texts[0].isEmpty());
    QVERIFY(firstPoll <= 5);
    QCOMPARE(rec.trace->size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        trace::Message m;
        QVERIFY(rec.trace->message(i, m));
        QCOMPARE(m.command, uint16_t(5 << 11 | 1 << 5 | 1));
    }
}

void TestTraceWatchers::threadRecordsWhileAReaderReads()
{
    const Mt mt = openMt(0x1800, kUnit2us, kMtDevice, 0x0300, MSP_OPEN_BOARD_RAM);
    StatCollectorHolder holder;
    CountingCollector collector;
    holder.set(&collector);
    Recording rec(false, 4, mt.handle, mt.commands, &holder);
    const Bc bc = openBc(1);
    addMessage(bc, 12, 31, 0, 1, 0);
    startBc(bc, MSP_BC_REPEAT); // one message every 24 us
    rec.watcher->start();
    uint32_t seen = 0;
    trace::Message m;
    for (int step = 0; step < 200; ++step) {
        vx3emu_advance(500);
        const uint32_t n = rec.trace->size();
        if (n > 0)
            QVERIFY(rec.trace->message(n - 1, m));
        QVERIFY(n >= seen);
        seen = n;
        if (step % 50 == 0)
            holder.set(step % 100 == 0 ? nullptr : &collector);
        QThread::usleep(200);
    }
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    QThread::msleep(20);
    rec.watcher->stop();
    vx3emu_stats stats{};
    QCOMPARE(vx3emu_get_stats(kBcDevice, &stats), 0);
    QCOMPARE(uint64_t(rec.trace->size()), stats.bc_messages);
    QVERIFY(stats.bc_messages > 3000);
    for (const auto& message : rec.messages())
        QVERIFY(!message.isRollOver());
}

// A criterion that, judging its first message, lets the bus run until the watcher has stored
// `wanted` more messages (at most 20 s of waiting), and accepts nothing.
class WaitForCapture : public trace::SearchCriteria {
public:
    WaitForCapture(trace::Trace& trace, uint32_t wanted) : trace_(trace), wanted_(wanted) {}
    bool match(const trace::Message&) const override
    {
        if (judged_++ > 0)
            return false;
        const uint32_t before = trace_.size();
        QElapsedTimer waited;
        waited.start();
        while (trace_.size() < before + wanted_ && waited.elapsed() < 20000) {
            vx3emu_advance(100);
            QThread::usleep(200);
        }
        grew_ = trace_.size() - before;
        return false;
    }
    uint32_t grew() const { return grew_; }

private:
    trace::Trace& trace_;
    uint32_t wanted_;
    mutable int judged_ = 0;
    mutable uint32_t grew_ = 0;
};

// A search of the trace that a running watcher fills (the stored-trace viewer on the file
// being written, a second window, a script): while the search judges the messages, the
// watcher goes on storing, and the capture loses nothing.
void TestTraceWatchers::searchDoesNotHoldUpCapture()
{
    const Mt mt = openMt(0x1800, kUnit2us, kMtDevice, 0x0300, MSP_OPEN_BOARD_RAM); // 4096 entries
    Recording rec(false, 4, mt.handle, mt.commands);
    const Bc bc = shortestMessagesRepeated();
    rec.watcher->start();
    while (rec.trace->size() < 1000) {
        vx3emu_advance(500);
        QThread::usleep(200);
    }
    WaitForCapture criterion(*rec.trace, 2000);
    QCOMPARE(rec.trace->findMessage(0, criterion), -1);
    QVERIFY2(criterion.grew() >= 2000, qPrintable(QStringLiteral("%1 stored during the search").arg(criterion.grew())));
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    vx3emu_advance(100);
    QThread::msleep(20);
    rec.watcher->stop();
    vx3emu_stats stats{};
    QCOMPARE(vx3emu_get_stats(kBcDevice, &stats), 0);
    QCOMPARE(uint64_t(rec.trace->size()), stats.bc_messages);
    const auto messages = rec.messages();
    QCOMPARE(unmarkedOtherSteps(messages), 0);
    for (const auto& message : messages)
        QVERIFY(!message.isRollOver());
}

// A watcher that the machine takes off the processor for 150 ms after every 200 ms of polls,
// until told to stop starving: longer than the largest monitor stack lasts at the bus's full
// rate.
template <class Watcher>
class StarvedWatcher : public Watcher {
public:
    using Watcher::Watcher;
    ~StarvedWatcher() override { this->stop(); }
    bool handleNewMsgs() override
    {
        if (!fed_.isValid())
            fed_.start();
        if (starving.load() && fed_.hasExpired(200)) {
            QThread::msleep(150);
            fed_.start();
        }
        return Watcher::handleNewMsgs();
    }
    std::atomic<bool> starving{true};

private:
    QElapsedTimer fed_;
};

void TestTraceWatchers::starvedThreadMarksEachLossOnce_data()
{
    QTest::addColumn<bool>("ring");
    QTest::newRow("file") << false;
    QTest::newRow("ring") << true;
}

// The running thread on the bus in real time, at the bus's full rate, starved now and then:
// the adapter goes on writing while the watcher reads a lapped stack. Every message read is
// stored once, each loss is marked, and no time jumps without the mark.
void TestTraceWatchers::starvedThreadMarksEachLossOnce()
{
    // Real time on the machine's own scheduling, which a loaded machine can bend beyond what
    // the run checks (a watcher held up within one read for longer than a timer period), so it
    // runs on request (ctest -L perf), not in the default suite.
    if (!qEnvironmentVariableIsSet("TAVRIN_REALTIME_TESTS"))
        QSKIP("a real-time run: ctest -L perf -R tst_trace_watchers_realtime");
    QFETCH(bool, ring);
    startLibrary(false);
    const Mt mt = openMt(0x1800, kUnit2us, kMtDevice, 0x0300, MSP_OPEN_BOARD_RAM); // 4096 entries
    StatCollectorHolder holder;
    CountingCollector collector;
    holder.set(&collector);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("run.trc")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    trace::Device* device = trace::createDevice(4, mt.handle, mt.commands, nullptr);
    std::unique_ptr<trace::Trace> trace;
    std::unique_ptr<MTTraceWatcher> watcher;
    std::atomic<bool>* starving = nullptr;
    if (ring) {
        auto* stackTrace = new trace::StackTrace(*device, 4);
        trace.reset(stackTrace);
        auto* starved = new StarvedWatcher<trace::UpdateStackTrace>(stackTrace, device, &holder);
        starving = &starved->starving;
        watcher.reset(starved);
    } else {
        auto* fileTrace = new trace::FileTrace(file, 4);
        trace.reset(fileTrace);
        auto* starved = new StarvedWatcher<trace::TraceCollector>(fileTrace, device, &holder);
        starving = &starved->starving;
        watcher.reset(starved);
    }
    watcher->start();
    const Bc bc = shortestMessagesRepeated();
    QThread::msleep(1500);
    // The bus stops only once the watcher polls in time again: a watcher starved for longer
    // than a timer period after the bus fell silent cannot tell how long the silence lasted
    // (the mark is set, the gap may be a period off), which is not what this run checks.
    starving->store(false);
    QThread::msleep(200);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    QThread::msleep(20);
    watcher->stop();
    vx3emu_stats stats{};
    QCOMPARE(vx3emu_get_stats(kBcDevice, &stats), 0);
    std::vector<trace::Message> messages(trace->size());
    QVERIFY(trace->readMessages(0, trace->size(), messages.data()));
    QCOMPARE(unmarkedOtherSteps(messages), 0);
    QVERIFY(uint64_t(collector.messages) < stats.bc_messages); // the starved watcher lost some
    if (!ring) {
        QCOMPARE(uint64_t(collector.messages), uint64_t(messages.size()));
        QCOMPARE(uint64_t(messages.size()) + lostAtMarks(messages), stats.bc_messages);
    }
    watcher.reset();
    trace.reset();
}

void TestTraceWatchers::stopEndsARunningThreadPromptly()
{
    const Mt mt = openMt();
    Recording rec(true, 4, mt.handle, mt.commands);
    qint64 fastest = -1;
    // The best of a few tries, so a busy machine does not decide the answer.
    for (int attempt = 0; attempt < 5; ++attempt) {
        MTTraceWatcher& watcher = *rec.watcher;
        watcher.start();
        QThread::msleep(30);
        QElapsedTimer timer;
        timer.start();
        watcher.stop();
        const qint64 took = timer.elapsed();
        QVERIFY(watcher.isFinished());
        fastest = fastest < 0 ? took : qMin(fastest, took);
        rec.watcher.reset(new trace::UpdateStackTrace(static_cast<trace::StackTrace*>(rec.trace.get()),
                                                      trace::createDevice(4, mt.handle, mt.commands, nullptr),
                                                      nullptr, &rec.clock));
    }
    QVERIFY2(fastest < 10, qPrintable(QStringLiteral("stop took %1 ms").arg(fastest)));
}

void TestTraceWatchers::lapOfALargeStackPolledAsTheScheduleAllows_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("everyUs");
    QTest::newRow("file, polled every 10 ms") << false << 10000;
    QTest::newRow("file, polled every millisecond") << false << 1000;
    QTest::newRow("ring, polled every 10 ms") << true << 10000;
}

// The largest monitor stack at the bus's ceiling is polled every 10 ms (a tenth of what it
// holds a read); once the machine holds the watcher up for longer than the stack lasts. The
// loss is marked once, and every other record follows the one before by the bus's 24 us.
void TestTraceWatchers::lapOfALargeStackPolledAsTheScheduleAllows()
{
    QFETCH(bool, ring);
    QFETCH(int, everyUs);
    const Mt mt = openMt(0x1800, kUnit2us, kMtDevice, 0x0300, MSP_OPEN_BOARD_RAM); // 4096 entries
    Recording rec(ring, 4, mt.handle, mt.commands);
    const Bc bc = shortestMessagesRepeated();
    for (int poll = 0; poll < 300; ++poll) {
        const int us = poll == 20 ? 110000 : everyUs;
        vx3emu_advance(uint64_t(us));
        rec.clock.advance(us / 1000);
        rec.watcher->pollOnce();
    }
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    const auto messages = rec.messages();
    QCOMPARE(unmarkedOtherSteps(messages), 0);
    int marks = 0;
    for (size_t i = 1; i < messages.size(); ++i)
        marks += messages[i].isRollOver() ? 1 : 0;
    QCOMPARE(marks, ring ? 0 : 1); // the ring keeps only entries read after the loss
}

void TestTraceWatchers::controllerFramePolledAsTheScheduleAllows_data()
{
    QTest::addColumn<int>("adapter");
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("everyUs");
    for (int every : {1000, 3333, 5000, 7000}) {
        QTest::addRow("file, every %d us", every) << int(kBcDevice) << false << every;
        QTest::addRow("ring, every %d us", every) << int(kBcDevice) << true << every;
    }
    // The VXI adapter keeps no count of passes.
    for (int every : {1000, 3333, 5000, 7000}) {
        QTest::addRow("VXI, file, every %d us", every) << int(kVxiDevice) << false << every;
        if (every >= 5000)
            QTest::addRow("VXI, ring, every %d us", every) << int(kVxiDevice) << true << every;
    }
}

// A bus controller's frame of 4 messages (one of 32 words) every 10 ms, repeated, polled at
// intervals shorter than a pass: no pass is lost and nothing is marked.
void TestTraceWatchers::controllerFramePolledAsTheScheduleAllows()
{
    QFETCH(int, adapter);
    QFETCH(bool, ring);
    QFETCH(int, everyUs);
    const Bc bc = openBc(4, 100, kUnit2us, adapter);
    addMessage(bc, 1, 5, 1, 0, 3);
    addMessage(bc, 2, 5, 2, 0, 4);
    addMessage(bc, 1, 5, 3, 0, 32);
    addMessage(bc, 4, 5, 0, 2, 0);
    // Loaded before its trace is prepared, as the controller's window does it.
    QCOMPARE(msp_LoadFrame(bc.frame, MSP_BC_REPEAT), 0);
    Recording rec(ring, 1, bc.handle, bc.frame);
    startBc(bc, MSP_BC_REPEAT);
    for (int poll = 0; poll < 300; ++poll) {
        vx3emu_advance(uint64_t(everyUs));
        rec.clock.advance(everyUs / 1000);
        rec.watcher->pollOnce();
    }
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_MESSAGE);
    const auto messages = rec.messages();
    int marks = 0;
    for (const auto& m : messages)
        marks += m.isRollOver() ? 1 : 0;
    QCOMPARE(marks, 0);
    QCOMPARE(rec.watcher->lossCount(), uint64_t(0));
    if (!ring) {
        vx3emu_stats stats{};
        QCOMPARE(vx3emu_get_stats(adapter, &stats), 0);
        QVERIFY(stats.bc_messages >= messages.size() && stats.bc_messages <= messages.size() + 4);
    }
}

namespace {

// The frame the held watchers see: a receive of two words to terminal 5 and a broadcast
// "synchronize" every `periodUs`, started.
Bc startFrameOfTwo(int periodUs)
{
    const Bc bc = openBc(2, uint16_t(periodUs / 100), kUnit64us);
    addMessage(bc, 1, 5, 1, 0, 2, {}, uint16_t(3000 * periodUs / 10000));
    addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize"
    startBc(bc, MSP_BC_REPEAT);
    return bc;
}

// Stops the controller after its pass, polls what came since, and judges the trace against
// the bus's own record (checkAgainstTheBus): the bus messages missing, or -1 with `failure`.
int stopAndCheckAgainstTheBus(Recording& rec, const Bc& bc, uint64_t unitUs, QString& failure)
{
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 20);
    return checkAgainstTheBus(rec.messages(), busMessages(), unitUs, failure);
}

} // namespace

void TestTraceWatchers::heldWatcherStoresWhatTheBusCarried_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<int>("holdUs");
    // The library call the watcher is held before (the nth of its poll); none: between polls.
    QTest::addColumn<QString>("heldCall");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("periodUs");
    QTest::addColumn<int>("entries"); // of the adapter's stack: 64 or 256
    const struct {
        int field;
        int unit;
    } units[] = {{0x280, 2}, {0x200, 4}, {0x180, 8}, {0x000, 64}};
    const QString between;
    const QString read = QStringLiteral("msp_RetrieveMessage");
    for (const auto& u : units) {
        const int round = u.unit * 65536;
        const struct {
            const char* name;
            int us;
        } holds[] = {{"none", 0}, {"half a round", round / 2}, {"a little over a round", round + round / 64},
                     {"three rounds", 3 * round}};
        for (const auto& h : holds)
            for (const int mode : {2, 4}) {
                const char* device = mode == 2 ? "terminal" : "monitor";
                QTest::addRow("%s, %d us, held %s", device, u.unit, h.name)
                    << mode << u.field << u.unit << h.us << between << 0 << 10000 << 64;
                // Within a reading, as long as the adapter does not go round its stack meanwhile
                // (2 messages every 10 ms, 64 entries).
                if (h.us > 0 && h.us / 10000 * 2 < 62)
                    QTest::addRow("%s, %d us, held %s within a reading", device, u.unit, h.name)
                        << mode << u.field << u.unit << h.us << read << 3 << 10000 << 64;
            }
    }
    // As the process was held still by hand: 150 ms on the 2-us tick, 530 ms on the 8-us one.
    QTest::newRow("terminal, 2 us, held 150 ms") << 2 << 0x280 << 2 << 150000 << between << 0 << 10000 << 64;
    QTest::newRow("monitor, 2 us, held 150 ms") << 4 << 0x280 << 2 << 150000 << between << 0 << 10000 << 64;
    QTest::newRow("terminal, 8 us, held 530 ms") << 2 << 0x180 << 8 << 530000 << between << 0 << 10000 << 64;
    QTest::newRow("monitor, 8 us, held 530 ms") << 4 << 0x180 << 8 << 530000 << between << 0 << 10000 << 64;
    QTest::newRow("terminal, 2 us, held 300 ms") << 2 << 0x280 << 2 << 300000 << between << 0 << 10000 << 64;
    // A frame every millisecond into stacks of 256 entries, held 150 ms (300 messages: the
    // writer goes round past the reading) between polls, before a poll's reads of the timer
    // and of the writer's position (the timer's 1st and 3rd, the writer's 2nd and 4th), before
    // its check of the newest entry, or inside its reading of the stack: before the first
    // message or after one or two (the writer goes round the stack during the reading).
    for (const int mode : {2, 4}) {
        const char* device = mode == 2 ? "terminal" : "monitor";
        QTest::addRow("%s, 2 us, 1 ms frame, 256 entries, held 150 ms between polls", device)
            << mode << 0x280 << 2 << 150000 << between << 0 << 1000 << 256;
        for (int nth = 1; nth <= 4; ++nth)
            QTest::addRow("%s, 2 us, 1 ms frame, 256 entries, held 150 ms before msp_ReadReg %d", device, nth)
                << mode << 0x280 << 2 << 150000 << QStringLiteral("msp_ReadReg") << nth << 1000 << 256;
        QTest::addRow("%s, 2 us, 1 ms frame, 256 entries, held 150 ms before the newest entry's check", device)
            << mode << 0x280 << 2 << 150000 << read << 1 << 1000 << 256;
        for (int nth = 2; nth <= 4; ++nth)
            QTest::addRow("%s, 2 us, 1 ms frame, 256 entries, held 150 ms inside the reading, %d read", device,
                          nth - 2)
                << mode << 0x280 << 2 << 150000 << read << nth << 1000 << 256;
    }
    // The same into 64 entries with a frame every 2 ms, held 150 ms (150 messages) inside the
    // reading, on each tag.
    for (const auto& u : units)
        for (const int mode : {2, 4})
            for (int nth = 2; nth <= 3; ++nth)
                QTest::addRow("%s, %d us, 2 ms frame, held 150 ms inside the reading, %d read",
                              mode == 2 ? "terminal" : "monitor", u.unit, nth - 2)
                    << mode << u.field << u.unit << 150000 << read << nth << 2000 << 64;
    {
    }
}

// A terminal's or a monitor's watcher polled every millisecond, held still once (the adapter's
// timer and the bus run on meanwhile) between two polls or in the middle of a poll, while a
// controller sends a receive command to terminal 5 and a broadcast mode command every period.
// Judged against the bus's own record: every stored message is one the bus carried, in its
// order, at its time within a tick; the trace spans what the bus carried; marks stand exactly
// where the adapter's stack ran over (none on the first record after a poll held longer than a
// round, whose step from that poll's batch the timer does not tell: nothing was lost there).
void TestTraceWatchers::heldWatcherStoresWhatTheBusCarried()
{
    QFETCH(int, mode);
    QFETCH(int, field);
    QFETCH(int, unitUs);
    QFETCH(int, holdUs);
    QFETCH(QString, heldCall);
    QFETCH(int, nth);
    QFETCH(int, periodUs);
    QFETCH(int, entries);
    // The terminal's and the monitor's codes of a stack of 256 entries.
    const uint16_t stackCode = entries == 64 ? 0 : mode == 2 ? 0x4000 : 0x0800;
    const int stackEntries = entries;
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, stackCode, uint16_t(field));
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    QCOMPARE(int(rec.watcher->device().stackSize()), stackEntries);
    const Bc bc = startFrameOfTwo(periodUs);
    const auto pollFor = [&rec](int ms) { pollEveryMs(rec, ms); };
    pollFor(100);
    if (!heldCall.isEmpty()) {
        // Taken off the processor before a call of the poll.
        QCOMPARE(vx3emu_delay_call(heldCall.toLatin1().constData(), nth, uint64_t(holdUs)), 0);
        vx3emu_advance(1000);
        rec.watcher->pollOnce();
        vx3emu_clear_faults();
    } else {
        vx3emu_advance(uint64_t(holdUs));
    }
    pollFor(300);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollFor(20);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QString failure;
    const int missing = checkAgainstTheBus(kept, sent, uint64_t(unitUs), failure);
    QVERIFY2(missing >= 0, qPrintable(failure));
    // From the first message to the last, the trace spans what the bus carried.
    QVERIFY(qAbs(int64_t(kept.back().time - kept.front().time) -
                 int64_t(sent.back().start_us - sent.front().start_us)) <= unitUs);
    QCOMPARE(kept.size() + size_t(missing), sent.size());
    // Messages go missing only where the stack (2 entries a pass) ran over.
    QCOMPARE(missing > 0, int64_t(holdUs) / periodUs * 2 > stackEntries - 2);
}

void TestTraceWatchers::runOverStackReadWhileHeldStoresWhatTheBusCarried_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("nth");    // the entry read before which the watcher is held again
    QTest::addColumn<int>("holdUs"); // 2 messages a millisecond meanwhile
    QTest::addColumn<int>("awayUs"); // from the poll before to the held one
    for (const int mode : {2, 4}) {
        const char* who = mode == 2 ? "terminal" : "monitor";
        for (const int nth : {30, 70, 200})
            for (const int holdUs : {14000, 60000, 126000})
                QTest::addRow("%s, held %d ms at read %d", who, holdUs / 1000, nth) << mode << nth << holdUs << 150000;
        // Away 128 ms: 256 messages, the writer stands again where it stood. The entries it
        // writes while the stack is read held what went before the batch: lost.
        for (const int nth : {30, 200})
            QTest::addRow("%s, away 128 ms, held 2 ms at read %d", who, nth) << mode << nth << 2000 << 128000;
    }
}

// The watcher was away for 150 ms (300 messages into a stack of 256 on the 2 us tag: the
// writer went round past the reading), or 128 ms (256 messages: the writer went round back to
// where it stood), and is held again in the middle of reading what the
// stack holds, while the bus goes on. Judged against the bus's own record, as above: the
// polls after that keep the bus's order and times too, and marks stand only where the stack
// ran over (not on the first record after the held poll's, though that poll came more than a
// round after the one before and its step from them is not told).
void TestTraceWatchers::runOverStackReadWhileHeldStoresWhatTheBusCarried()
{
    QFETCH(int, mode);
    QFETCH(int, nth);
    QFETCH(int, holdUs);
    QFETCH(int, awayUs);
    constexpr uint16_t kUnit2usField = 0x280;
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, mode == 2 ? 0x4000 : 0x0800, kUnit2usField);
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    QCOMPARE(int(rec.watcher->device().stackSize()), 256);
    const Bc bc = startFrameOfTwo(1000);
    pollEveryMs(rec, 100);
    vx3emu_advance(uint64_t(awayUs));
    QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", nth, uint64_t(holdUs)), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    pollEveryMs(rec, 400);
    QString failure;
    const int missing = stopAndCheckAgainstTheBus(rec, bc, 2, failure);
    QVERIFY2(missing > 0, qPrintable(failure.isEmpty() ? QStringLiteral("nothing missing") : failure));
    QCOMPARE(size_t(rec.trace->size()) + size_t(missing), busMessages().size());
}

void TestTraceWatchers::firstRecordIsDatedWhenItWasOnTheBus_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("lateMs"); // the poll that reads it comes this long after the message
    QTest::addColumn<int>("heldUs"); // that poll is held this long before it reads the writer's entry
    for (const bool ring : {false, true})
        for (const int mode : {2, 4}) {
            const char* kind = ring ? "ring" : "file";
            const char* device = mode == 2 ? "terminal" : "monitor";
            QTest::addRow("%s, %s, 2 us, at once", kind, device) << ring << mode << 0x280 << 0 << 1 << 0;
            QTest::addRow("%s, %s, 2 us, after 2 s idle", kind, device) << ring << mode << 0x280 << 2000 << 1 << 0;
            QTest::addRow("%s, %s, 2 us, read 40 ms late", kind, device) << ring << mode << 0x280 << 300 << 40 << 0;
            QTest::addRow("%s, %s, 64 us, after 21 s idle", kind, device) << ring << mode << 0x000 << 21000 << 1 << 0;
            // Held between its wall reading and its reading of the timer, as a loaded machine
            // holds it, though not so long that the poll reads them again.
            QTest::addRow("%s, %s, 2 us, the poll held 4 ms in its reads", kind, device)
                << ring << mode << 0x280 << 0 << 1 << 4000;
            QTest::addRow("%s, %s, 64 us, the poll held 4 ms in its reads", kind, device)
                << ring << mode << 0x000 << 300 << 2 << 4000;
        }
}

// The first message of a terminal's or a monitor's trace comes after the watcher polled an
// idle bus for a while, and is read at once or by a poll that comes late or is held in its
// reads: the trace's base time plus the record's time is when the message was on the bus, on a
// wall clock that runs with the bus, to the millisecond.
void TestTraceWatchers::firstRecordIsDatedWhenItWasOnTheBus()
{
    QFETCH(bool, ring);
    QFETCH(int, mode);
    QFETCH(int, field);
    QFETCH(int, idleMs);
    QFETCH(int, lateMs);
    QFETCH(int, heldUs);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    int handle = 0;
    int stack = 0;
    if (mode == 2) {
        const Rt rt = openRt(5, false, 0, uint16_t(field));
        handle = rt.handle;
        stack = rt.stack;
    } else {
        const Mt mt = openMt(0, uint16_t(field));
        handle = mt.handle;
        stack = mt.commands;
    }
    BusWallClock clock;
    Recording rec(ring, uint16_t(mode), handle, stack, nullptr, &clock);
    for (int polled = 0; polled < idleMs; polled += 10) { // the watcher polls the silent bus
        vx3emu_advance(10000);
        rec.watcher->pollOnce();
    }
    const Bc bc = receivesToTerminal5(1);
    startBc(bc, MSP_BC_ONCE);
    vx3emu_advance(uint64_t(lateMs) * 1000);
    if (heldUs > 0)
        QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", 1, uint64_t(heldUs)), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    const auto sent = busMessages();
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(rec.trace->size(), 1u);
    trace::Message first;
    QVERIFY(rec.trace->message(0, first));
    const qint64 dated = rec.trace->baseTime().toMSecsSinceEpoch() +
                         qint64((rec.trace->baseMicroseconds() + first.time) / 1000);
    const qint64 onTheBus = clock.wallAt(sent[0].start_us) / 1000;
    QVERIFY2(qAbs(dated - onTheBus) <= 1,
             qPrintable(QStringLiteral("dated %1 ms after it was on the bus").arg(dated - onTheBus)));
}

void TestTraceWatchers::recordsAreDatedWhereverTheFirstPollIsHeld_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<bool>("afterTheReading"); // held just after the reading, else just before it
    for (const bool ring : {false, true})
        for (const int mode : {2, 4})
            for (const auto& tag : {std::pair<int, int>{0x280, 2}, {0x100, 16}, {0x000, 64}})
                for (const bool after : {false, true})
                    QTest::addRow("%s, %s, %d us, held %s a reading", ring ? "ring" : "file",
                                  mode == 2 ? "terminal" : "monitor", tag.second, after ? "after" : "before")
                        << ring << mode << tag.first << tag.second << after;
}

// A terminal's or a monitor's watcher polls the silent bus every millisecond; then a controller
// sends terminal 5 two receives every millisecond, and the first poll that finds them is held 3 ms
// at one of its readings of a clock (the watcher's or the wall clock, the bus's own here), before or
// after it: each reading in turn, one run each, as a loaded machine may hold the thread anywhere.
// Every record, at the trace's base time plus its own, is when its message began on the bus: within
// a tick of the timer, and for a trace file, whose base time holds whole milliseconds, within that
// millisecond too. Never a hold away.
void TestTraceWatchers::recordsAreDatedWhereverTheFirstPollIsHeld()
{
    QFETCH(bool, ring);
    QFETCH(int, mode);
    QFETCH(int, field);
    QFETCH(int, unitUs);
    QFETCH(bool, afterTheReading);
    constexpr uint64_t kHoldUs = 3000;
    const int64_t toleranceUs = unitUs + (ring ? 0 : 1000);
    int nth = 1;
    for (;; ++nth) {
        startLibrary();
        QCOMPARE(vx3emu_bus_trace(0, 1), 0);
        const Watched watched = openWatched(mode, 0, uint16_t(field));
        BusWallClockHeldAtAReading clock;
        Recording rec(ring, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
        pollEveryMs(rec, 5);
        const Bc bc = openBc(2, 10, uint16_t(field));
        addMessage(bc, 1, 5, 1, 0, 2);
        addMessage(bc, 1, 5, 2, 0, 2);
        startBc(bc, MSP_BC_REPEAT);
        vx3emu_advance(700);
        clock.arm(nth, kHoldUs, afterTheReading);
        rec.watcher->pollOnce();
        if (!clock.held())
            break; // the poll reads the clocks fewer times
        pollEveryMs(rec, 10);
        msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
        pollEveryMs(rec, 3);
        const auto kept = rec.messages();
        const auto sent = busMessages();
        QCOMPARE(kept.size(), sent.size());
        const int64_t baseUs = rec.trace->baseTime().toMSecsSinceEpoch() * 1000 + int64_t(rec.trace->baseMicroseconds());
        for (size_t i = 0; i < kept.size(); ++i) {
            QCOMPARE(kept[i].command, sent[i].words[0]);
            const int64_t offset = baseUs + int64_t(kept[i].time) - clock.wallAt(sent[i].start_us);
            QVERIFY2(offset <= toleranceUs && offset >= -toleranceUs,
                     qPrintable(QStringLiteral("held at reading %1: record %2 dated %3 us after it was on the bus")
                                    .arg(nth).arg(i).arg(offset)));
        }
    }
    QVERIFY2(nth > 10, qPrintable(QStringLiteral("the poll read the clocks only %1 times").arg(nth - 1)));
}

void TestTraceWatchers::controllerFileIsDatedFromItsStart_data()
{
    QTest::addColumn<int>("lateMs"); // the first poll after the start comes this long after it
    QTest::addColumn<int>("heldUs"); // and is held this long before it reads the frame
    QTest::newRow("read at once") << 1 << 0;
    QTest::newRow("read 40 ms late") << 40 << 0;
    QTest::newRow("the first poll held 40 ms in its reads") << 1 << 40000;
    // Past a round of the 2 us timer: the passes between the start and the read are lost.
    QTest::newRow("read 300 ms late") << 300 << 0;
}

// A controller keeping its whole trace, a frame of one receive every millisecond started through
// the watcher (its times count from the start command): each record, at the trace's base time
// plus its own, is when its message was on the bus (on a wall clock that runs with the bus), to
// the millisecond, however late the watcher kept its first record.
void TestTraceWatchers::controllerFileIsDatedFromItsStart()
{
    QFETCH(int, lateMs);
    QFETCH(int, heldUs);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Bc bc = openBc(1, 10);
    addMessage(bc, 1, 5, 1, 0, 2);
    if (msp_LoadFrame(bc.frame, MSP_BC_REPEAT) != 0) // loaded before its trace is prepared
        QFAIL("frame not loaded");
    BusWallClock clock;
    Recording rec(false, 1, bc.handle, bc.frame, nullptr, &clock);
    vx3emu_advance(7000); // the program opened the device a while before its start
    rec.watcher->runDeviceStart([&bc] {
        if (msp_WriteReg(bc.handle, 0, 0x0008) != 0 || msp_WriteReg(bc.handle, 3, 0x000A) != 0)
            qFatal("frame not started");
    });
    rec.watcher->startClocks();
    vx3emu_advance(uint64_t(lateMs) * 1000);
    if (heldUs > 0)
        QCOMPARE(vx3emu_delay_call("msp_ReadReg", 1, uint64_t(heldUs)), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    pollEveryMs(rec, 20);
    stopAndJudgeFromTheRunsStart(rec, bc, 2);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    Lacking lacking;
    QString failure;
    std::vector<size_t> carriedBy;
    QVERIFY2(judgeFromTheRunsStart(kept, sent, 2, lacking, failure, &carriedBy), qPrintable(failure));
    const qint64 baseMs = rec.trace->baseTime().toMSecsSinceEpoch();
    for (size_t i = 0; i < kept.size(); ++i) {
        const qint64 dated = baseMs + qint64(kept[i].time / 1000);
        const qint64 onTheBus = clock.wallAt(sent[carriedBy[i]].start_us) / 1000;
        QVERIFY2(qAbs(dated - onTheBus) <= 1,
                 qPrintable(QStringLiteral("record %1 dated %2 ms after it was on the bus").arg(i).arg(dated - onTheBus)));
    }
}

void TestTraceWatchers::controllerStartIsPlacedThoughItsFirstReadingsAreHeld_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unitUs");
    for (const bool ring : {false, true})
        for (const auto& tag : {std::pair<int, int>{0x280, 2}, {0x100, 16}})
            QTest::addRow("%s, %d us", ring ? "ring" : "file", tag.second) << ring << tag.first << tag.second;
}

// A controller's start command held 4 ms by a loaded machine, and every reading of the timer its
// watcher's first poll makes held 3 ms before it reads (found in a run of its own from the
// library's call log): the start and every reading so far allow a span of 3 ms for where the
// controller's timer read 0, which dated the trace from its middle, 1.5 ms away from the bus.
// Every record, at the trace's base time plus its own, stands where the bus carried its message:
// within a tick and the base time's own rounding (whole milliseconds in a file).
void TestTraceWatchers::controllerStartIsPlacedThoughItsFirstReadingsAreHeld()
{
    QFETCH(bool, ring);
    QFETCH(int, field);
    QFETCH(int, unitUs);
    const int64_t toleranceUs = unitUs + (ring ? 0 : 500);
    std::vector<int> timerReadings; // which readings of a register the first poll makes read the timer
    for (const bool probe : {true, false}) {
        startLibrary();
        QCOMPARE(vx3emu_bus_trace(0, 1), 0);
        const Bc bc = openBc(1, 10, uint16_t(field));
        addMessage(bc, 1, 5, 1, 0, 2);
        if (msp_LoadFrame(bc.frame, MSP_BC_REPEAT) != 0)
            QFAIL("frame not loaded");
        BusWallClock clock;
        Recording rec(ring, 1, bc.handle, bc.frame, nullptr, &clock);
        vx3emu_advance(7000);
        QCOMPARE(vx3emu_delay_call("msp_WriteReg", 2, 4000), 0);
        rec.watcher->runDeviceStart([&bc] {
            if (msp_WriteReg(bc.handle, 0, 0x0008) != 0 || msp_WriteReg(bc.handle, 3, 0x000A) != 0)
                qFatal("frame not started");
        });
        vx3emu_clear_faults();
        rec.watcher->startClocks();
        vx3emu_advance(1500);
        vx3emu_log_clear();
        vx3emu_log_enable(probe ? 1 : 0);
        for (const int nth : timerReadings)
            QCOMPARE(vx3emu_delay_call("msp_ReadReg", nth, 3000), 0);
        rec.watcher->pollOnce();
        vx3emu_clear_faults();
        if (probe) {
            vx3emu_log_enable(0);
            char line[256];
            int readings = 0;
            for (int i = 0; i < vx3emu_log_count(); ++i)
                if (vx3emu_log_line(i, line, int(sizeof line)) >= 0 && std::strstr(line, "msp_ReadReg(") != nullptr) {
                    ++readings;
                    if (std::strstr(line, ", 5)") != nullptr)
                        timerReadings.push_back(readings);
                }
            QVERIFY(timerReadings.size() >= 2);
            continue;
        }
        pollEveryMs(rec, 20);
        msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
        pollEveryMs(rec, 20);
        const auto kept = rec.messages();
        const auto sent = busMessages();
        // The file from the run's start; the ring, its one entry, the newest.
        std::vector<size_t> carriedBy;
        for (size_t i = 0; ring && i < kept.size(); ++i)
            carriedBy.push_back(sent.size() - kept.size() + i);
        Lacking lacking;
        QString failure;
        QVERIFY2(ring || judgeFromTheRunsStart(kept, sent, uint64_t(unitUs), lacking, failure, &carriedBy),
                 qPrintable(failure));
        QVERIFY(!kept.empty());
        const int64_t baseUs = rec.trace->baseTime().toMSecsSinceEpoch() * 1000 + int64_t(rec.trace->baseMicroseconds());
        for (size_t i = 0; i < kept.size(); ++i) {
            QCOMPARE(kept[i].command, sent[carriedBy[i]].words[0]);
            const int64_t offset = baseUs + int64_t(kept[i].time) - clock.wallAt(sent[carriedBy[i]].start_us);
            QVERIFY2(offset <= toleranceUs && offset >= -toleranceUs,
                     qPrintable(QStringLiteral("record %1 dated %2 us after it was on the bus").arg(i).arg(offset)));
        }
    }
}

void TestTraceWatchers::controllerResetAtEachMomentKeepsWhatTheBusCarried_data()
{
    QTest::addColumn<bool>("ring");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<int>("period100us");
    for (const bool ring : {false, true})
        for (const auto& tag : {std::pair<int, int>{0x100, 16}, {0x280, 2}})
            for (const int period : {3, 1, 10})
                QTest::addRow("%s, %d us, every %d00 us", ring ? "ring" : "file", tag.second, period)
                    << ring << tag.first << tag.second << period;
}

// A controller sends terminal 5 two receives of two words every period; its watcher polls every
// millisecond, the last time some microseconds before the stop's reset, and once more after it.
// The reset comes at each moment in turn (every 20 us across two periods: before a pass, cutting
// its first message or its second, between passes), the last poll before it at several
// distances: the trace (a file from the run's start, a ring its newest records) lists only
// messages the bus carried, the last one the bus's last, each with the words and the answer the
// bus carried; nothing of a pass the reset cut.
void TestTraceWatchers::controllerResetAtEachMomentKeepsWhatTheBusCarried()
{
    QFETCH(bool, ring);
    QFETCH(int, field);
    QFETCH(int, unitUs);
    QFETCH(int, period100us);
    for (int resetUs = 0; resetUs < 2 * period100us * 100 + 100; resetUs += 20)
        for (const int lastPollUs : {0, 30, 200, 900}) {
            startLibrary();
            QCOMPARE(vx3emu_bus_trace(0, 1), 0);
            openRt(5, false, 0, uint16_t(field));
            const Bc bc = openBc(2, uint16_t(period100us), uint16_t(field));
            addMessage(bc, 1, 5, 1, 0, 2, {0x1001, 0x1002});
            addMessage(bc, 1, 5, 2, 0, 2, {0x2001, 0x2002});
            if (msp_LoadFrame(bc.frame, MSP_BC_REPEAT) != 0)
                QFAIL("frame not loaded");
            BusWallClock clock;
            Recording rec(ring, 1, bc.handle, bc.frame, nullptr, &clock);
            rec.watcher->runDeviceStart([&bc] {
                if (msp_WriteReg(bc.handle, 0, 0x0008) != 0 || msp_WriteReg(bc.handle, 3, 0x000A) != 0)
                    qFatal("frame not started");
            });
            rec.watcher->startClocks();
            pollEveryMs(rec, 10);
            const int beforeUs = std::max(0, resetUs - lastPollUs);
            vx3emu_advance(uint64_t(beforeUs));
            rec.watcher->pollOnce();
            vx3emu_advance(uint64_t(resetUs - beforeUs));
            msp_WriteReg(bc.handle, 3, MSP_CMD_RESET);
            vx3emu_advance(50);
            rec.watcher->pollOnce();
            const auto kept = rec.messages();
            const auto sent = busMessages();
            QVERIFY(!kept.empty());
            // A file from the run's start; a ring, its newest records. Either ends with the bus's last.
            TraceRecords records;
            BusMessages carried;
            as_judged(kept, sent, records, carried);
            NewestRecords how;
            how.fromTheRunsStart = !ring;
            std::vector<size_t> carriedBy;
            Lacking lacking;
            QString failure;
            const QString where = QStringLiteral("reset %1 us into the run's 10th ms, the poll before %2 us before it: ")
                                      .arg(resetUs).arg(lastPollUs);
            QVERIFY2(judgeNewestRecords(records, carried, uint64_t(unitUs), how, lacking, failure, &carriedBy),
                     qPrintable(where + failure));
            for (size_t i = 0; i < kept.size(); ++i) {
                const vx3emu_bus_item& item = sent[carriedBy[i]];
                QVERIFY2(kept[i].command == item.words[0] && kept[i].data[0] == item.words[1] &&
                             kept[i].data[1] == item.words[2] && kept[i].status == item.words[3],
                         qPrintable(where + QStringLiteral("record %1 is not the bus's message %2").arg(i).arg(carriedBy[i])));
            }
        }
}

void TestTraceWatchers::terminalTimerStartedAgainBySynchronizeKeepsTheBusTimes_data()
{
    QTest::addColumn<bool>("zeroes");    // mode code 1 zeroes the timer, else mode code 17 loads it
    QTest::addColumn<bool>("broadcast"); // else addressed to terminal 5
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<int>("periodUs");
    QTest::addColumn<int>("holdUs");
    QTest::addColumn<QString>("heldCall"); // the call held before (the nth of a poll); none: between polls
    QTest::addColumn<int>("nth");
    const QString between;
    const QString read = QStringLiteral("msp_RetrieveMessage");
    for (const bool zeroes : {true, false})
        for (const bool broadcast : {true, false}) {
            const char* how = zeroes ? "zeroed" : "loaded";
            const char* to = broadcast ? "broadcast" : "addressed";
            for (const int period : {10000, 200000}) {
                QTest::addRow("%s, %s, 2 us, %d ms frame", how, to, period / 1000)
                    << zeroes << broadcast << 0x280 << 2 << period << 0 << between << 0;
                QTest::addRow("%s, %s, 2 us, %d ms frame, held 150 ms", how, to, period / 1000)
                    << zeroes << broadcast << 0x280 << 2 << period << 150000 << between << 0;
                QTest::addRow("%s, %s, 2 us, %d ms frame, held 150 ms within a reading", how, to, period / 1000)
                    << zeroes << broadcast << 0x280 << 2 << period << 150000 << read << 3;
            }
            // The stack runs over: 80 messages into 64 entries.
            QTest::addRow("%s, %s, 2 us, 10 ms frame, held 400 ms", how, to)
                << zeroes << broadcast << 0x280 << 2 << 10000 << 400000 << between << 0;
            QTest::addRow("%s, %s, 64 us, 10 ms frame, held 150 ms", how, to)
                << zeroes << broadcast << 0x000 << 64 << 10000 << 150000 << between << 0;
        }
}

// Terminal 5 with either synchronize option, its stack polled every millisecond, held still
// once, while a controller sends it a receive and a synchronize every period (the timer then
// never reaches the end of its round on a 10 ms frame, and goes round once between two
// synchronizes on a 200 ms one). Judged against the bus's own record: the trace keeps the
// bus's times where it does not mark, marks where messages are missing, and spans what the
// bus carried.
void TestTraceWatchers::terminalTimerStartedAgainBySynchronizeKeepsTheBusTimes()
{
    QFETCH(bool, zeroes);
    QFETCH(bool, broadcast);
    QFETCH(int, field);
    QFETCH(int, unitUs);
    QFETCH(int, periodUs);
    QFETCH(int, holdUs);
    QFETCH(QString, heldCall);
    QFETCH(int, nth);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Rt rt = openRt(5, false, 0, uint16_t(field));
    QCOMPARE(msp_WriteReg(rt.handle, 2, uint16_t(msp_ReadReg(rt.handle, 2) | (zeroes ? kSyncZeroes : kSyncLoads))), 0);
    BusClock clock;
    Recording rec(false, 2, rt.handle, rt.stack, nullptr, &clock);
    const Bc bc = openBc(2, uint16_t(periodUs / 100), kUnit64us);
    addMessage(bc, 1, 5, 1, 0, 2, {}, uint16_t(3000));
    const int address = broadcast ? 31 : 5;
    if (zeroes)
        addMessage(bc, broadcast ? 12 : 4, address, 0, 1, 0);
    else
        addMessage(bc, broadcast ? 13 : 5, address, 0, 17, 1, {0x3039});
    startBc(bc, MSP_BC_REPEAT);
    pollEveryMs(rec, 3 * periodUs / 1000 + 7);
    if (!heldCall.isEmpty()) {
        vx3emu_advance(uint64_t(2 * periodUs)); // four messages for the poll to read
        QCOMPARE(vx3emu_delay_call(heldCall.toLatin1().constData(), nth, uint64_t(holdUs)), 0);
        vx3emu_advance(1000);
        rec.watcher->pollOnce();
        vx3emu_clear_faults();
    } else {
        vx3emu_advance(uint64_t(holdUs));
    }
    pollEveryMs(rec, 3 * periodUs / 1000 + 300);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 20);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QString failure;
    int untimed = 0;
    const int missing = checkSynchronizedAgainstTheBus(kept, sent, unitUs, untimed, failure);
    QVERIFY2(missing >= 0, qPrintable(failure));
    QCOMPARE(kept.size() + size_t(missing), sent.size());
    // Messages go missing only where the stack (2 entries a pass) ran over. Polled every
    // millisecond, every step is told; the synchronizes a hold brings in together have no
    // reading of their own.
    QCOMPARE(missing > 0, int64_t(holdUs) / periodUs * 2 > 62);
    if (holdUs == 0)
        QCOMPARE(untimed, 0);
    else if (holdUs / periodUs >= 2)
        QVERIFY(untimed > 0);
    // A loss is told only where messages are missing. Every frame leaves the same words in the
    // stack (the timer starts again at the same value), so a run-over cannot be told from a
    // silence by the entries: the place is marked, not always counted.
    QVERIFY(rec.watcher->lossCount() == 0 || missing > 0);
}

void TestTraceWatchers::stackReadWholeLapsLateIsMarked_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("laps"); // of the stack while the watcher is away
    QTest::addColumn<int>("otherReader"); // of the handle, before each poll
    for (const int mode : {2, 4}) {
        const char* device = mode == 2 ? "terminal" : "monitor";
        for (const int laps : {32, 64})
            QTest::addRow("%s, %d laps", device, laps) << mode << laps << int(kNoOtherReader);
        // The adapter's latch that the writer passed the stack's end is all that tells the laps:
        // another reader of the handle that reads its register 6 first takes nothing from it.
        QTest::addRow("%s, 32 laps, registers 0-15 read before each poll", device)
            << mode << 32 << int(kRegisterDump);
        QTest::addRow("%s, 32 laps, a second watcher polls first", device) << mode << 32 << int(kSecondWatcher);
    }
}

// Two messages every 3.2 ms into a stack of 64 entries on the 2 us tag: 2048 messages take
// 25 rounds of the timer exactly, so a watcher away that long finds every entry, the newest
// one's words included, as it left them; only the adapter's latch tells, whatever else reads
// the handle. Judged against the bus's own record: the place is marked, and every message kept
// is one the bus carried at its time.
void TestTraceWatchers::stackReadWholeLapsLateIsMarked()
{
    QFETCH(int, mode);
    QFETCH(int, laps);
    QFETCH(int, otherReader);
    constexpr uint16_t kUnit2usField = 0x280;
    constexpr int kPeriodUs = 3200;
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, 0, kUnit2usField);
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    OtherReaderOf other(otherReader, uint16_t(mode), watched.handle, watched.stack, &clock);
    QCOMPARE(int(rec.watcher->device().stackSize()), 64);
    const Bc bc = startFrameOfTwo(kPeriodUs);
    pollEveryMs(rec, 100, &other);
    vx3emu_advance(uint64_t(laps) * 32 * kPeriodUs); // 64 messages a lap
    other.read();
    rec.watcher->pollOnce();
    pollEveryMs(rec, 100, &other);
    QString failure;
    const int missing = stopAndCheckAgainstTheBus(rec, bc, 2, failure);
    QVERIFY2(missing >= 0, qPrintable(failure));
    QVERIFY(missing >= laps * 64);
    QCOMPARE(size_t(rec.trace->size()) + size_t(missing), busMessages().size());
}

void TestTraceWatchers::readerHeldAroundALapKeepsOrMarksTheBus_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("adapter");
    // Which poll is held: the first to find messages, a millisecond into the run, 20 ms into it
    // (40 of the 64 entries written: a hold within a lap lets the writer fill the empty ones
    // and reach the oldest) or only after the writer went round the stack unseen (the thread
    // held before it), else one mid-run, a
    // millisecond after the poll before or after two laps and some unseen.
    QTest::addColumn<int>("firstAfterUs"); // -1: mid-run; -2: mid-run, after laps unseen
    QTest::addColumn<QString>("heldCall");
    QTest::addColumn<int>("nth"); // of the held poll's calls
    QTest::addColumn<int>("holdUs");
    // Before the timer read just before the writer's position (the poll's 2nd register read,
    // after its look at the adapter's latch), before the entry taken with the writer's
    // position, before the look at the newest message read before (mid-run: the second entry
    // read), before the timer read after that entry (the poll's 4th register read: the timer,
    // the timer and the position before it), before the writer's position read again (mid-run:
    // the 5th, to tell whether the writer reached the newest's entry only since), and before
    // the third entry read.
    const struct {
        const char* name;
        const char* call;
        int nth;
    } places[] = {{"between the latch and the writer's position", "msp_ReadReg", 2},
                  {"between the writer's position and its entry", "msp_RetrieveMessage", 1},
                  {"before the entry of the newest read before", "msp_RetrieveMessage", 2},
                  {"before the writer's position taken again", "msp_ReadReg", 5},
                  {"between the writer's entry and the timer", "msp_ReadReg", 4},
                  {"inside the reading", "msp_RetrieveMessage", 3}};
    // Two messages a millisecond into 64 entries: a lap takes 32 ms.
    const struct {
        const char* name;
        int us;
    } holds[] = {{"20 ms, within a lap", 20000},
                 {"26 ms, most of a lap", 26000},
                 {"40 ms, over a lap", 40000},
                 {"64 ms, two laps", 64000}};
    for (const int mode : {2, 4})
        for (const bool usb : {false, true})
            for (const int firstAfterUs : {1000, 20000, 40000, -1, -2})
                for (const auto& p : places)
                    for (const auto& h : holds)
                        QTest::addRow("%s, %s, %s, %s, %s", mode == 2 ? "terminal" : "monitor", usb ? "USB" : "PCI",
                                      firstAfterUs == -1     ? "mid-run"
                                      : firstAfterUs == -2   ? "mid-run after two laps unseen"
                                      : firstAfterUs == 1000  ? "first read"
                                      : firstAfterUs == 20000 ? "first read with most of a lap written"
                                                              : "first read after a lap unseen",
                                      p.name, h.name)
                            << mode << watchedAdapter(mode, usb)
                            << firstAfterUs << QString::fromLatin1(p.call) << p.nth << h.us;
}

// A terminal's or a monitor's watcher polled every millisecond from before the bus carried
// anything, held once in a poll (the bus and the adapter go on meanwhile): at the first poll
// that finds messages, or mid-run. Judged against the bus's own record: every record is a
// message the bus carried, in its order and at its time; every place where the trace lacks
// messages, the first record's included, carries the mark; and the losses told are those places.
void TestTraceWatchers::readerHeldAroundALapKeepsOrMarksTheBus()
{
    QFETCH(int, mode);
    QFETCH(int, adapter);
    QFETCH(int, firstAfterUs);
    QFETCH(QString, heldCall);
    QFETCH(int, nth);
    QFETCH(int, holdUs);
    TraceOnTheBus run(mode, adapter);
    QCOMPARE(run.busTraced, 0);
    Recording& rec = run.rec;
    QCOMPARE(int(rec.watcher->device().stackSize()), 64);
    const Bc bc = startFrameOfTwo(1000);
    if (firstAfterUs < 0)
        pollEveryMs(rec, 100);
    // Two laps and 12 entries: the writer stands short of the newest message read, which a
    // hold inside the poll lets it reach while the poll reads.
    vx3emu_advance(uint64_t(firstAfterUs == -1 ? 1000 : firstAfterUs == -2 ? 70000 : firstAfterUs));
    QCOMPARE(vx3emu_delay_call(heldCall.toLatin1().constData(), nth, uint64_t(holdUs)), 0);
    const uint64_t before = vx3emu_now();
    rec.watcher->pollOnce();
    QVERIFY2(vx3emu_now() - before >= uint64_t(holdUs), "the poll was not held");
    vx3emu_clear_faults();
    pollEveryMs(rec, 100);
    stopAndJudgeFromTheRunsStart(rec, bc, 2);
}

namespace {

// A hold before the nth call of a library function in a poll.
struct HeldCall {
    const char* call;
    int nth;
    int us;
};
using HeldCalls = std::vector<HeldCall>;

} // namespace
Q_DECLARE_METATYPE(HeldCalls)

void TestTraceWatchers::firstPollHeldTwiceKeepsOrMarksTheBus_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("adapter");
    QTest::addColumn<bool>("seenEmpty"); // started and polled from before the bus carried anything
    QTest::addColumn<int>("firstAfterUs");
    QTest::addColumn<int>("afterLatchUs"); // held just after its look at the latch
    QTest::addColumn<HeldCalls>("inRead");  // and held again as it reads
    // The poll's calls: the 2nd status looked at is that of the entry after the writer's, the
    // 3rd entry read the second after it (the first read is the writer's own entry), the 2nd
    // look at the latch one after the read.
    const auto read = [](int us) { return HeldCall{"msp_RetrieveMessage", 3, us}; };
    const HeldCall latchAgainLate{"msp_GetVReg", 2, 2000};
    // Two messages a millisecond into 64 entries: a lap takes 32 ms.
    const struct {
        const char* name;
        int afterLatchUs;
        HeldCalls inRead;
        bool startedMidRunToo;
    } holds[] = {
        {"40 ms after the latch", 40000, {}, true},
        {"20 ms after the latch, 6 ms in the read", 20000, {read(6000)}, true},
        {"20 ms after the latch, 20 ms in the read", 20000, {read(20000)}, true},
        {"40 ms after the latch, 6 ms in the read", 40000, {read(6000)}, true},
        {"40 ms after the latch, 20 ms in the read", 40000, {read(20000)}, true},
        // A millisecond into the run: the writer round the stack, then during the read back to
        // where it began; the entries it did not reach cannot tell whether it went round before.
        {"61 ms after the latch, 2 ms in the read", 61000, {read(2000)}, true},
        // The writer on through the empty entries (written before they are looked at), past the
        // stack's end, to where it began, and on over the first messages, read by then, before
        // the latch is looked at again: nothing lost. (Started mid-run, a watcher cannot tell
        // the entries written before its start from those of a round: that place is marked.)
        {"20 ms after the latch, 2 and 9 ms in the read, up to where the writer began", 20000,
         {{"msp_GetMessageStatus", 2, 2000}, read(9000), latchAgainLate}, false},
        // The writer on through the empty entries, some found empty, and just past the stack's
        // end: nothing lost.
        {"29 ms after the latch, 1 and 1 ms in the read, just past the stack's end", 29000,
         {{"msp_GetMessageStatus", 2, 1000}, {"msp_GetMessageStatus", 6, 1000}, latchAgainLate}, true},
    };
    for (const int mode : {2, 4})
        for (const bool usb : {false, true})
            for (const bool seenEmpty : {true, false})
                for (const int firstAfterUs : {1000, 20000})
                    for (const auto& h : holds) {
                        if (!seenEmpty && !h.startedMidRunToo)
                            continue;
                        QTest::addRow("%s, %s, %s, %d ms into the run, held %s", mode == 2 ? "terminal" : "monitor",
                                      usb ? "USB" : "PCI", seenEmpty ? "polled from before the bus" : "started then",
                                      firstAfterUs / 1000, h.name)
                            << mode << watchedAdapter(mode, usb)
                            << seenEmpty << firstAfterUs << h.afterLatchUs << h.inRead;
                    }
}

// The first poll that finds messages held twice: just after its look at the adapter's latch,
// long enough for the writer to fill the stack or go round it, and again while it reads, long
// enough for the writer to reach some of the entries (or all of them). The entries it reached
// are the next poll's; whether they held the run's first messages then is told by the entries it
// found, by their times, or by the latch looked at again. Judged against the bus's own record.
void TestTraceWatchers::firstPollHeldTwiceKeepsOrMarksTheBus()
{
    QFETCH(int, mode);
    QFETCH(int, adapter);
    QFETCH(bool, seenEmpty);
    QFETCH(int, firstAfterUs);
    QFETCH(int, afterLatchUs);
    QFETCH(HeldCalls, inRead);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, 0, kUnit2us, adapter);
    BusClockHeldAfterTheLatch clock{uint64_t(afterLatchUs)};
    std::optional<Recording> rec;
    const auto record = [&] { rec.emplace(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock); };
    if (seenEmpty) {
        record();
        pollEveryMs(*rec, 5);
    }
    const Bc bc = startFrameOfTwo(1000);
    vx3emu_advance(uint64_t(firstAfterUs));
    if (!seenEmpty)
        record(); // its start finds messages written already
    clock.arm();
    for (const HeldCall& held : inRead)
        QCOMPARE(vx3emu_delay_call(held.call, held.nth, uint64_t(held.us)), 0);
    const uint64_t before = vx3emu_now();
    rec->watcher->pollOnce();
    QVERIFY2(clock.held(), "the poll was not held after the latch");
    QVERIFY2(inRead.empty() || vx3emu_now() - before > uint64_t(afterLatchUs), "the poll was not held in the read");
    vx3emu_clear_faults();
    pollEveryMs(*rec, 100);
    stopAndJudgeFromTheRunsStart(*rec, bc, 2);
}

void TestTraceWatchers::writerTakenLateThenNewestRewrittenKeepsTheBus_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("adapter");
    // The poll's register reads: the timer as it begins, the timer just before the writer's
    // position, the position.
    QTest::addColumn<int>("heldRead"); // held before the 2nd (after the clock's reading) or the 3rd
    QTest::addColumn<int>("phaseUs"); // of the polls after each millisecond's messages
    QTest::addColumn<int>("heldUs");
    QTest::addColumn<int>("entriesShort"); // of the newest read, where the next poll finds the writer
    QTest::addColumn<bool>("lapUnseen"); // the writer went round once more before that poll
    // Before the position, held from early in the millisecond past its messages: the entry taken
    // with the position came soon enough after the timer for the pair to stand, the next
    // message a round's time after that timer.
    const struct {
        int read;
        int phaseUs;
        int us;
    } holds[] = {{2, 500, 2000}, {2, 500, 4000}, {3, 200, 1300}};
    for (const int mode : {2, 4})
        for (const bool usb : {false, true})
            for (const auto& held : holds)
                for (const int entriesShort : {0, 2, 4})
                    for (const bool lapUnseen : {false, true})
                        QTest::addRow("%s, %s, held %.1f ms before the %s, writer %d entries short%s",
                                      mode == 2 ? "terminal" : "monitor", usb ? "USB" : "PCI", held.us / 1000.0,
                                      held.read == 2 ? "timer" : "position", entriesShort,
                                      lapUnseen ? ", a lap unseen" : "")
                            << mode << watchedAdapter(mode, usb)
                            << held.read << held.phaseUs << held.us << entriesShort << lapUnseen;
}

// A poll held a few milliseconds after it read the clock, before the timer and the writer's
// position or between the two (too short a hold for the readings to be taken again), then a poll
// most of a lap later
// that finds the writer just short of the newest message read, and is held before it looks at
// that entry (or a lap later, the writer back where it stood): the writer writes it over
// meanwhile, and passed the stack's end on the way. Only a
// round unseen before the position could make that a loss, and none fits between where the
// writer stood at the held poll and the first message read now: the newest message read, stored
// before that position was taken, tells when it stood there better than the clock read before the
// hold.
// Where the writer did go round once more, the place is marked and counted. Judged against the
// bus's own record.
void TestTraceWatchers::writerTakenLateThenNewestRewrittenKeepsTheBus()
{
    QFETCH(int, mode);
    QFETCH(int, adapter);
    QFETCH(int, heldRead);
    QFETCH(int, phaseUs);
    QFETCH(int, heldUs);
    QFETCH(int, entriesShort);
    QFETCH(bool, lapUnseen);
    TraceOnTheBus run(mode, adapter);
    QCOMPARE(run.busTraced, 0);
    Recording& rec = run.rec;
    QCOMPARE(int(rec.watcher->device().stackSize()), 64);
    const Bc bc = startFrameOfTwo(1000); // two messages at each millisecond's start: 32 ms a lap
    pollEveryMs(rec, 100);
    vx3emu_advance(uint64_t(phaseUs));
    QCOMPARE(vx3emu_delay_call("msp_ReadReg", heldRead, uint64_t(heldUs)), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    const uint64_t lapUs = 32000;
    vx3emu_advance((lapUnseen ? 2 : 1) * lapUs - uint64_t(entriesShort / 2) * 1000);
    // Its 2nd entry read is the newest read before (the 1st is the writer's own): held until the
    // writer wrote it over and stands where it stood at the held poll. (No entries short: the
    // writer is back there as the poll begins.)
    if (entriesShort > 0)
        QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", 2, uint64_t(entriesShort / 2) * 1000), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    pollEveryMs(rec, 100);
    stopAndJudgeFromTheRunsStart(rec, bc, 2);
    // The judge held the count to the places the bus's record shows lacking: the lap's alone.
    QCOMPARE(rec.watcher->lossCount(), uint64_t(lapUnseen ? 1 : 0));
}

void TestTraceWatchers::readOverALapThenWriterBackWhereItStoodMarksTheLoss_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("adapter");
    QTest::addColumn<int>("entriesShort"); // of the newest read, where the held poll finds the writer
    for (const int mode : {2, 4})
        for (const bool usb : {false, true})
            for (const int entriesShort : {2, 4, 8})
                QTest::addRow("%s, %s, writer %d entries short", mode == 2 ? "terminal" : "monitor",
                              usb ? "USB" : "PCI", entriesShort)
                    << mode << watchedAdapter(mode, usb)
                    << entriesShort;
}

// A poll that finds the writer a few entries short of the newest message read, held in its read
// until the writer went round the whole stack (it takes nothing: what it found was written over
// unread), then a poll the moment the writer stands just after that newest message again, as a
// single round that lost nothing would leave it. The first message it finds came only a few
// entries after the held poll took the writer's position: by the times alone, no round more
// fits. Judged against the bus's own record: the place is marked and counted.
void TestTraceWatchers::readOverALapThenWriterBackWhereItStoodMarksTheLoss()
{
    QFETCH(int, mode);
    QFETCH(int, adapter);
    QFETCH(int, entriesShort);
    TraceOnTheBus run(mode, adapter);
    QCOMPARE(run.busTraced, 0);
    Recording& rec = run.rec;
    QCOMPARE(int(rec.watcher->device().stackSize()), 64);
    constexpr uint64_t kFrameUs = 500; // two messages at its start: a lap of 64 entries in 16 ms
    const Bc bc = startFrameOfTwo(int(kFrameUs));
    pollEveryMs(rec, 100);
    vx3emu_advance(kFrameUs / 2); // polls between the frames' messages
    rec.watcher->pollOnce();
    vx3emu_advance(uint64_t(64 - entriesShort) / 2 * kFrameUs);
    // Its 3rd entry read is the first after the newest read before: held until the writer has
    // written the entry taken with its position again and then come back to just after the newest.
    const uint64_t heldUs = uint64_t(64 + entriesShort) / 2 * kFrameUs;
    QCOMPARE(vx3emu_delay_call("msp_RetrieveMessage", 3, heldUs), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    rec.watcher->pollOnce();
    pollEveryMs(rec, 100);
    stopAndJudgeFromTheRunsStart(rec, bc, 2);
    QVERIFY2(rec.watcher->lossCount() > 0, "the held poll lost nothing: the row holds it too little");
}

TAVRIN_TEST_MAIN(TestTraceWatchers)
#include "tst_trace_watchers.moc"

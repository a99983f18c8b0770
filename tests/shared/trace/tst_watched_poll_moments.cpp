// A terminal's and a monitor's watcher polled by hand on the emulated bus at the moments that
// are hard to read: a burst that fills the stack followed by silence, and a poll held up
// between any two of its reads, wherever it falls in the frame. Each trace is judged against
// the bus's own record.
#include "tests/shared/trace/watched_bus.h"
#include "tests/support/test_main.h"

#include <algorithm>

using namespace fixture;

namespace {

constexpr int kTerminal = 2;
constexpr int kMonitor = 4;
constexpr int kPhaseStepUs = 10;

// Once `rec`'s first poll has found the stack empty, a controller that sends 64 broadcast
// synchronizes back to back (1.5 ms, the stack's 64 entries) every `periodUs`.
Bc startBursts(Recording& rec, int periodUs)
{
    rec.watcher->pollOnce();
    const Bc bc = openBc(64, uint16_t(periodUs / 100), kUnit64us);
    for (int k = 0; k < 64; ++k)
        addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize" without data word
    startBc(bc, MSP_BC_REPEAT);
    return bc;
}

} // namespace

class TestWatchedPollMoments : public QObject {
    Q_OBJECT
private slots:
    void init() { startLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }
    void burstThatFillsTheStackThenSilenceIsNoRunOver_data();
    void burstThatFillsTheStackThenSilenceIsNoRunOver();
    void writerReachesTheNewestWhileAPollReads_data();
    void writerReachesTheNewestWhileAPollReads();
    void passOfTheEndByTheMessagesReadIsNoRunOver_data();
    void passOfTheEndByTheMessagesReadIsNoRunOver();
    void stackWentRoundBetweenTwoReads_data();
    void stackWentRoundBetweenTwoReads();
    void heldFirstReadingLeavesNoErrorInTheSpan_data();
    void heldFirstReadingLeavesNoErrorInTheSpan();
    void pollHeldAtAnyReadKeepsTheBusTimes_data();
    void pollHeldAtAnyReadKeepsTheBusTimes();
};

void TestWatchedPollMoments::burstThatFillsTheStackThenSilenceIsNoRunOver_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<int>("periodUs");
    QTest::addColumn<int>("passes");
    QTest::addColumn<int>("pollUs"); // from one poll to the next
    for (const int mode : {kTerminal, kMonitor}) {
        const char* who = mode == kTerminal ? "terminal" : "monitor";
        QTest::addRow("%s, 64 us tag, every 5 s", who) << mode << 0x000 << 64 << 5000000 << 3 << 1000;
        QTest::addRow("%s, 2 us tag, every 300 ms", who) << mode << 0x280 << 2 << 300000 << 6 << 1000;
        // Polls late by 0.4 ms each, still too close together for 63 messages to pass unseen.
        QTest::addRow("%s, 2 us tag, every 300 ms, polls 1.4 ms apart", who)
            << mode << 0x280 << 2 << 300000 << 6 << 1400;
        // Far enough apart for 63 messages to pass between two polls, a round after a burst:
        // the adapter's latch tells that the writer did not pass the stack's end meanwhile.
        // (Each burst begins as a poll falls: read after it, it could not have followed another
        // round.)
        QTest::addRow("%s, 2 us tag, every 300 ms, polls 3 ms apart", who)
            << mode << 0x280 << 2 << 300000 << 6 << 3000;
        QTest::addRow("%s, 64 us tag, every 5 s, polls 3 ms apart", who) << mode << 0x000 << 64 << 5000000 << 3 << 3000;
    }
}

// 64 broadcast synchronizes back to back (1.5 ms) fill the stack of 64 entries, then the bus
// is silent for longer than the timer's round. The polls that keep coming find the stack as
// they left it: nothing was lost, and nothing may be marked or told as a run-over.
void TestWatchedPollMoments::burstThatFillsTheStackThenSilenceIsNoRunOver()
{
    QFETCH(int, mode);
    QFETCH(int, field);
    QFETCH(int, unitUs);
    QFETCH(int, periodUs);
    QFETCH(int, passes);
    QFETCH(int, pollUs);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, 0, uint16_t(field));
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    QCOMPARE(int(rec.watcher->device().stackSize()), 64);
    const Bc bc = startBursts(rec, periodUs);
    for (int64_t elapsed = 0; elapsed < int64_t(passes) * periodUs - periodUs / 2; elapsed += pollUs) {
        vx3emu_advance(uint64_t(pollUs));
        rec.watcher->pollOnce();
    }
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 20);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QCOMPARE(sent.size(), size_t(64 * passes));
    QString failure;
    const int missing = checkAgainstTheBus(kept, sent, uint64_t(unitUs), failure);
    QVERIFY2(missing == 0, qPrintable(failure));
    QCOMPARE(kept.size(), sent.size());
    QCOMPARE(rec.watcher->lossCount(), uint64_t(0));
}

void TestWatchedPollMoments::writerReachesTheNewestWhileAPollReads_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("heldCall"); // held 1.2 ms before its nth call of the poll
    QTest::addColumn<int>("nth");
    const QString entry = QStringLiteral("msp_RetrieveMessage");
    for (const int mode : {kTerminal, kMonitor}) {
        const char* who = mode == kTerminal ? "terminal" : "monitor";
        QTest::addRow("%s, held before the newest entry read before", who) << mode << entry << 2;
        QTest::addRow("%s, held before the first new entry", who) << mode << entry << 3;
        QTest::addRow("%s, held before the writer again", who) << mode << QStringLiteral("msp_ReadReg") << 4;
    }
}

// Bursts of 64 broadcast synchronizes fill the stack of 64 entries every 300 ms. A poll falls
// 0.5 ms into a burst and is held 1.2 ms while it reads (a slow read, a loaded machine): the
// writer reaches the entry of the newest message read before, and the entries after it, only
// after the writer's position was taken. That is no run-over: nothing is marked or lost.
void TestWatchedPollMoments::writerReachesTheNewestWhileAPollReads()
{
    QFETCH(int, mode);
    QFETCH(QString, heldCall);
    QFETCH(int, nth);
    constexpr int kPeriodUs = 300000;
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, 0, 0x280);
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    QCOMPARE(int(rec.watcher->device().stackSize()), 64);
    const Bc bc = startBursts(rec, kPeriodUs);
    const uint64_t started = vx3emu_now();
    for (int burst = 1; burst <= 3; ++burst) {
        pollEveryMs(rec, int((started + uint64_t(burst) * kPeriodUs - vx3emu_now()) / 1000));
        vx3emu_advance(started + uint64_t(burst) * kPeriodUs + 500 - vx3emu_now());
        QCOMPARE(vx3emu_delay_call(heldCall.toLatin1().constData(), nth, 1200), 0);
        rec.watcher->pollOnce();
        vx3emu_clear_faults();
    }
    pollEveryMs(rec, 20);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 20);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QCOMPARE(sent.size(), size_t(64 * 4));
    QString failure;
    const int missing = checkAgainstTheBus(kept, sent, 2, failure);
    QVERIFY2(missing == 0, qPrintable(failure));
    QCOMPARE(kept.size(), sent.size());
    QCOMPARE(rec.watcher->lossCount(), uint64_t(0));
}

void TestWatchedPollMoments::passOfTheEndByTheMessagesReadIsNoRunOver_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("intoBurstUs"); // the held poll falls this far into the second burst
    QTest::addColumn<int>("unpolledUs");  // no poll for this long before it
    QTest::addColumn<QString>("heldCall"); // held before its nth call of the poll
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("holdUs");
    const QString latch = QStringLiteral("msp_GetVReg");
    for (const int mode : {kTerminal, kMonitor}) {
        const char* who = mode == kTerminal ? "terminal" : "monitor";
        // A poll has read the burst's first messages; the next one is held longer than the
        // timer's round before it reads the latch, which by then holds the burst's own pass.
        QTest::addRow("%s, read in part, then held 190 ms before the latch", who)
            << mode << 1000 << 0 << latch << 1 << 190000;
        // No poll for longer than the timer's round (the program held still), then one that
        // reads the burst's first messages and is held 1 ms after it took the writer's position:
        // the burst ends meanwhile and passes the stack's end, latched before the poll's second
        // look at the latch. The read after it brings that pass.
        QTest::addRow("%s, unpolled 200 ms, read in part, held 1 ms before the latch again", who)
            << mode << 1000 << 200000 << latch << 2 << 1000;
        // The first poll into the burst takes the writer's position and is held 200 ms before it
        // reads the entry of the newest message read before (the last of the burst before):
        // the burst has written it over meanwhile, later than the tags can tell.
        QTest::addRow("%s, held 200 ms after the writer's position, before the newest entry read before", who)
            << mode << 500 << 0 << QStringLiteral("msp_RetrieveMessage") << 2 << 200000;
    }
}

// Bursts of 64 broadcast synchronizes fill the stack of 64 entries every 300 ms on the 2 us tag,
// so each burst passes the stack's end, which the adapter latches. A poll is held as a loaded
// machine holds it, so that the latch it reads holds the pass that the messages it reads (or
// the next read brings) made themselves, or so that the burst writes over the newest message
// read before once the poll took the writer's position. That is no round unseen: every message
// is kept, no loss is
// counted, and every unmarked record of a burst follows the one before as the bus's message did.
// (A burst read more than a round after the poll before stands on one of the rounds the timer
// allows, its first record marked; the step from it to the next burst is not judged here.)
void TestWatchedPollMoments::passOfTheEndByTheMessagesReadIsNoRunOver()
{
    QFETCH(int, mode);
    QFETCH(int, intoBurstUs);
    QFETCH(int, unpolledUs);
    QFETCH(QString, heldCall);
    QFETCH(int, nth);
    QFETCH(int, holdUs);
    constexpr int kPeriodUs = 300000;
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, 0, 0x280);
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    const Bc bc = startBursts(rec, kPeriodUs);
    pollEveryMs(rec, 1);
    vx3emu_bus_item first{};
    QCOMPARE(vx3emu_bus_trace_get(0, 0, &first), 0);
    const uint64_t heldAt = first.start_us + kPeriodUs + uint64_t(intoBurstUs);
    pollEveryMs(rec, int((heldAt - uint64_t(unpolledUs) - vx3emu_now()) / 1000));
    vx3emu_advance(heldAt - vx3emu_now());
    QCOMPARE(vx3emu_delay_call(heldCall.toLatin1().constData(), nth, uint64_t(holdUs)), 0);
    rec.watcher->pollOnce();
    vx3emu_clear_faults();
    pollEveryMs(rec, int((first.start_us + 2 * kPeriodUs + 10000 - vx3emu_now()) / 1000));
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 20);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QCOMPARE(sent.size(), size_t(64 * 3));
    QCOMPARE(kept.size(), sent.size());
    QCOMPARE(rec.watcher->lossCount(), uint64_t(0));
    for (size_t i = 1; i < kept.size(); ++i)
        if (!kept[i].isRollOver() && i % 64 != 0)
            QCOMPARE(int64_t(kept[i].time - kept[i - 1].time), int64_t(sent[i].start_us - sent[i - 1].start_us));
}

void TestWatchedPollMoments::stackWentRoundBetweenTwoReads_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("readBefore"); // messages read before: none, the stack is new
    QTest::addColumn<int>("burst");      // messages back to back, 24 us apart
    QTest::addColumn<int>("quietUs");    // from the last poll to the burst
    QTest::addColumn<int>("lateUs");     // from the burst's end to the poll that reads it, beyond 1.5 ms
    QTest::addColumn<bool>("marked");    // the burst's first record kept: messages may be missing before it
    QTest::addColumn<bool>("counted");   // as a run-over: they are
    QTest::addColumn<bool>("pollsLate"); // the watcher's thread polls first only after the burst
    QTest::addColumn<int>("againUs");    // as many again this long after the burst began, polled; 0: none
    for (const int mode : {kTerminal, kMonitor}) {
        const char* who = mode == kTerminal ? "terminal" : "monitor";
        for (const int before : {0, 10}) {
            const char* stack = before == 0 ? "new stack" : "10 read before";
            // Whole: a round more would not have fitted between that poll and the oldest read.
            QTest::addRow("%s, %s, 64 at once", who, stack)
                << mode << before << 64 << 0 << 0 << false << false << false << 0;
            QTest::addRow("%s, %s, 64 after 1 ms", who, stack)
                << mode << before << 64 << 1000 << 0 << false << false << false << 0;
            // Another round would have fitted: nothing tells this burst from the stack gone
            // round twice (the row after next), which lost a round. The place is marked and
            // counted: a loss the count leaves out would make the trace look whole.
            QTest::addRow("%s, %s, 64 after 2 ms", who, stack)
                << mode << before << 64 << 2000 << 0 << true << true << false << 0;
            // Messages were lost: the writer stands elsewhere, or it went round twice.
            QTest::addRow("%s, %s, 65 at once", who, stack)
                << mode << before << 65 << 0 << 0 << true << true << false << 0;
            QTest::addRow("%s, %s, 128 at once", who, stack)
                << mode << before << 128 << 0 << 0 << true << true << false << 0;
        }
        // No poll for longer than the 2 us timer's round, then a second burst that never reaches
        // the stack's end, read 15 ms later: the timer cannot tell in which round it came (the
        // place is marked), but the writer stands after the newest read and nothing was latched.
        QTest::addRow("%s, 20 read before, 20 after 200 ms, read 15 ms later", who)
            << mode << 20 << 20 << 200000 << 15000 << true << false << false << 0;
        // The same burst sent 10 ms after the poll and read 150 ms later: placed on the round the
        // timer allows last, a round after the bus had it (marked). Another 298 ms after it,
        // read at once: its step from that burst is measured from a guessed round, but nothing
        // was lost before it (unmarked), and it stands where the bus had it.
        QTest::addRow("%s, 20 read before, 20 after 10 ms, read 150 ms later, 20 more 298 ms after it", who)
            << mode << 20 << 20 << 10000 << 150000 << true << false << false << 298000;
        // The device started, then its watcher's thread ran only after the bus had filled the new
        // stack (a loaded machine starts a thread late): the stack was seen empty as the device
        // started, so one round is told from more as after a poll that found it empty.
        QTest::addRow("%s, new stack, 64 at once, first polled after them", who)
            << mode << 0 << 64 << 0 << 0 << false << false << true << 0;
        QTest::addRow("%s, new stack, 128 at once, first polled after them", who)
            << mode << 0 << 128 << 0 << 0 << true << true << true << 0;
    }
}

// The stack of 64 entries is new and polled empty (or only looked at as the watcher started,
// its thread polling first after the burst), or its first messages were read; a burst
// then fills it, once or more, before the watcher's next read (the watcher came late, or a
// device started just before another sent), or comes after a silence the watcher did not poll.
// The burst's first record kept carries the mark exactly when messages may be missing before
// it or its round is not told, and a loss is counted wherever one may be there; the
// records are the bus's last messages, at their times. Where a burst follows, polled in time, its
// records are the bus's at their times as well, unmarked (nothing was lost before them), and each
// record's time follows the one before as the bus's message did, but where the one before stands
// on a guessed round.
void TestWatchedPollMoments::stackWentRoundBetweenTwoReads()
{
    QFETCH(int, mode);
    QFETCH(int, readBefore);
    QFETCH(int, burst);
    QFETCH(int, quietUs);
    QFETCH(int, lateUs);
    QFETCH(bool, marked);
    QFETCH(bool, counted);
    QFETCH(bool, pollsLate);
    QFETCH(int, againUs);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, 0, 0x280);
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    if (!pollsLate)
        pollEveryMs(rec, 2);
    const Bc controller = openBc(std::max(readBefore, burst), 0, kUnit64us);
    const auto sendAtOnce = [&controller](int count) {
        const Bc bc{controller.handle, msp_CreateFrame(controller.handle, 0, count)};
        for (int k = 0; k < count; ++k)
            addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize" without data word
        startBc(bc, MSP_BC_ONCE);
        vx3emu_advance(uint64_t(count) * 24 + 500);
    };
    if (readBefore > 0) {
        sendAtOnce(readBefore);
        pollEveryMs(rec, 2);
    }
    vx3emu_advance(uint64_t(quietUs));
    const uint64_t burstAt = vx3emu_now();
    sendAtOnce(burst);
    vx3emu_advance(uint64_t(lateUs));
    pollEveryMs(rec, 10);
    if (againUs > 0) {
        pollEveryMs(rec, int((burstAt + uint64_t(againUs) - vx3emu_now()) / 1000));
        vx3emu_advance(burstAt + uint64_t(againUs) - vx3emu_now());
        sendAtOnce(burst);
        pollEveryMs(rec, 10);
    }

    const auto kept = rec.messages();
    const auto sent = busMessages();
    const size_t again = againUs > 0 ? size_t(burst) : 0;
    QCOMPARE(sent.size(), size_t(readBefore + burst) + again);
    QCOMPARE(kept.size(), size_t(readBefore + std::min(burst, 64)) + again);
    const size_t lost = sent.size() - kept.size();
    const size_t first = size_t(readBefore); // the burst's first record kept
    QCOMPARE(kept[first].isRollOver(), marked);
    QCOMPARE(rec.watcher->lossCount(), uint64_t(counted ? 1 : 0));
    const auto busIndex = [&](size_t i) { return i < first ? i : lost + i; };
    // The burst sent again follows one whose round may be a guess (marked): the step to its first
    // record is not told, its time is; that record may carry the mark as well. Every other record
    // there is judged by its step from the one before.
    const size_t next = first + size_t(burst);
    for (size_t i = 0; i < kept.size(); ++i) {
        QVERIFY2(i == first || (again > 0 && i == next && kept[first].isRollOver()) || !kept[i].isRollOver(),
                 qPrintable(QStringLiteral("record %1 is marked").arg(i)));
        if (again == 0) {
            QCOMPARE(int64_t(kept[i].time - kept[0].time),
                     int64_t(sent[busIndex(i)].start_us - sent[busIndex(0)].start_us));
            continue;
        }
        if (i >= next)
            QCOMPARE(int64_t(kept[i].time - kept[0].time),
                     int64_t(sent[busIndex(i)].start_us - sent[busIndex(0)].start_us));
        if (i == 0 || kept[i].isRollOver() || (i == next && marked))
            continue;
        const int64_t step = int64_t(kept[i].time - kept[i - 1].time);
        const int64_t busStep = int64_t(sent[busIndex(i)].start_us - sent[busIndex(i - 1)].start_us);
        QVERIFY2(step == busStep, qPrintable(QStringLiteral("record %1 (unmarked) follows the one before by %2 us, "
                                                            "the bus's message %3 by %4 us")
                                                 .arg(i).arg(step).arg(busIndex(i)).arg(busStep)));
    }
}

void TestWatchedPollMoments::heldFirstReadingLeavesNoErrorInTheSpan_data()
{
    QTest::addColumn<int>("syncOption");
    QTest::addColumn<int>("holdUs"); // each try of the first reading of the timer
    for (const int hold : {300, 3000}) {
        QTest::addRow("zeroed, first reading held %d us", hold) << int(kSyncZeroes) << hold;
        QTest::addRow("loaded, first reading held %d us", hold) << int(kSyncLoads) << hold;
    }
}

// A terminal whose timer each synchronize starts again, its watcher held up at every try of its
// first reading of the timer (a thread started on a loaded machine): that reading bounds the
// timer's moment loosely. The steps the watcher times by the wall clock at the synchronizes
// of a controller started a few polls later come out right, and the trace spans what the bus
// carried.
void TestWatchedPollMoments::heldFirstReadingLeavesNoErrorInTheSpan()
{
    QFETCH(int, syncOption);
    QFETCH(int, holdUs);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(kTerminal, 0, 0x280);
    QCOMPARE(msp_WriteReg(watched.handle, 2, uint16_t(msp_ReadReg(watched.handle, 2) | syncOption)), 0);
    BusClock clock;
    for (int nth = 1; nth <= 4; ++nth)
        QCOMPARE(vx3emu_delay_call("msp_ReadReg", nth, uint64_t(holdUs)), 0);
    Recording rec(false, kTerminal, watched.handle, watched.stack, nullptr, &clock);
    vx3emu_clear_faults();
    pollEveryMs(rec, 5); // the controller starts a little later
    const Bc bc = openBc(2, 100, kUnit64us);
    addMessage(bc, 1, 5, 1, 0, 2, {}, 500);
    if (syncOption == kSyncLoads)
        addMessage(bc, 13, 31, 0, 17, 1, {0x3039});
    else
        addMessage(bc, 12, 31, 0, 1, 0);
    startBc(bc, MSP_BC_REPEAT);
    pollEveryMs(rec, 300);
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 20);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QString failure;
    int untimed = 0;
    const int missing = checkSynchronizedAgainstTheBus(kept, sent, 2, untimed, failure);
    QVERIFY2(missing == 0, qPrintable(failure));
    QCOMPARE(kept.size(), sent.size());
}

void TestWatchedPollMoments::pollHeldAtAnyReadKeepsTheBusTimes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("syncOption"); // of a terminal: 0, kSyncZeroes or kSyncLoads
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("unitUs");
    QTest::addColumn<int>("periodUs");
    QTest::addColumn<int>("holdUs");
    QTest::addColumn<QString>("heldCall"); // held before its nth call of the poll
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("lateUs"); // the poll held as well before its first read
    QTest::addColumn<int>("secondSyncUs"); // a second synchronize this long after the first; 0: none
    // The reads of a poll, in their order: the timer, where the writer stands, the entry
    // before it, the timer between wall readings, the entries, the writer and its entry again.
    const QString reg = QStringLiteral("msp_ReadReg");
    const QString entry = QStringLiteral("msp_RetrieveMessage");
    const struct {
        QString call;
        int nth;
        const char* what;
    } reads[] = {{reg, 1, "the first timer reading"}, {reg, 2, "the writer's position"},
                 {entry, 1, "the writer's entry"},     {reg, 3, "the timer"},
                 {entry, 2, "the first entry"},       {reg, 4, "the writer again"},
                 {entry, 3, "the writer's entry again"}};
    const struct {
        int mode;
        int option;
        const char* name;
    } devices[] = {{kMonitor, 0, "monitor"},
                   {kTerminal, 0, "terminal"},
                   {kTerminal, kSyncZeroes, "terminal zeroed at a synchronize"},
                   {kTerminal, kSyncLoads, "terminal loaded at a synchronize"}};
    // Holds longer than a frame make a test of their own in the suite (each row some 1,000
    // emulated stops of 150 ms), beside the rest of the file's.
    const bool longHolds = qEnvironmentVariableIsSet("TAVRIN_LONG_HOLDS");
    for (const auto& d : devices)
        for (const auto& r : reads) {
            if (longHolds) {
                // The poll held 8 ms as below after a stop longer than a round: the newest
                // message's tag then lies ahead of the timer the next synchronize started again.
                QTest::addRow("%s, 2 us tag, 150 ms late, held 1.5 ms before %s", d.name, r.what)
                    << d.mode << d.option << 0x280 << 2 << 10000 << 1500 << r.call << r.nth << 150000 << 0;
                // Held longer than a round over a 10 ms frame (a stopped process): 15 frames go
                // by unread, the stack keeps them all.
                QTest::addRow("%s, 2 us tag, held 150 ms before %s", d.name, r.what)
                    << d.mode << d.option << 0x280 << 2 << 10000 << 150000 << r.call << r.nth << 0 << 0;
                continue;
            }
            // Held 0.6 ms across every moment of a 10 ms frame, on either tag.
            QTest::addRow("%s, 2 us tag, held 0.6 ms before %s", d.name, r.what)
                << d.mode << d.option << 0x280 << 2 << 10000 << 600 << r.call << r.nth << 0 << 0;
            QTest::addRow("%s, 64 us tag, held 0.6 ms before %s", d.name, r.what)
                << d.mode << d.option << 0x000 << 64 << 10000 << 600 << r.call << r.nth << 0 << 0;
            // Held nearly a frame: the held poll reads a synchronize while the next one may be
            // on the bus or begin before the timer is read.
            QTest::addRow("%s, 2 us tag, held 9.7 ms before %s", d.name, r.what)
                << d.mode << d.option << 0x280 << 2 << 10000 << 9700 << r.call << r.nth << 0 << 0;
            // A poll 8 ms late, then held 1.5 ms (too short to take its readings again): the
            // next synchronize may be stored after the writer's position was taken, before the
            // timer was read.
            QTest::addRow("%s, 2 us tag, 8 ms late, held 1.5 ms before %s", d.name, r.what)
                << d.mode << d.option << 0x280 << 2 << 10000 << 1500 << r.call << r.nth << 8000 << 0;
            // Held a whole round of the timer across every moment of a 2 ms frame: the stack
            // runs over each time.
            QTest::addRow("%s, 2 us tag, held a round before %s", d.name, r.what)
                << d.mode << d.option << 0x280 << 2 << 2000 << 131072 << r.call << r.nth << 0 << 0;
        }
    // A receive, then two synchronizes 0.1 ms apart: a reading may fall between the two, find
    // the timer started again by the second while the batch ends with the first, or (on the
    // 64 us tag) see the second restart move the timer by less than two ticks.
    for (const auto& d : devices) {
        if (d.option == 0)
            continue;
        for (const auto& r : reads) {
            // Held between where the writer stands and the timer: the writer's position may be
            // taken within the second synchronize, the timer read once it was stored.
            const bool betweenWriterAndTimer = r.call == entry ? r.nth == 1 : r.nth == 3;
            if (longHolds) {
                if (d.option == kSyncLoads && betweenWriterAndTimer)
                    QTest::addRow("%s, two synchronizes, 2 us tag, 150 ms late, held 1.5 ms before %s", d.name, r.what)
                        << d.mode << d.option << 0x280 << 2 << 10000 << 1500 << r.call << r.nth << 150000 << 100;
                continue;
            }
            QTest::addRow("%s, two synchronizes, 64 us tag, held 0.6 ms before %s", d.name, r.what)
                << d.mode << d.option << 0x000 << 64 << 10000 << 600 << r.call << r.nth << 0 << 100;
            if (d.option == kSyncLoads && betweenWriterAndTimer) {
                QTest::addRow("%s, two synchronizes, 2 us tag, held 0.6 ms before %s", d.name, r.what)
                    << d.mode << d.option << 0x280 << 2 << 10000 << 600 << r.call << r.nth << 0 << 100;
                QTest::addRow("%s, two synchronizes, 2 us tag, 8 ms late, held 1.5 ms before %s", d.name, r.what)
                    << d.mode << d.option << 0x280 << 2 << 10000 << 1500 << r.call << r.nth << 8000 << 100;
            }
        }
    }
}

// A receive to terminal 5 and, 0.5 ms after it began, a synchronize (or two, the second
// `secondSyncUs` after the first), every period; the watcher
// polls every millisecond, and once in each of many frames one poll is held up before one of
// its reads, the held poll falling 10 us later into the frame each time until it has fallen
// at every moment of the frame. Judged against the bus's own record: every record is the
// bus's message at its time, marked exactly where messages are missing (on a terminal whose
// timer a synchronize starts again: where missing, or where the step is not told). A hold
// shorter than a frame loses nothing and leaves every step told but the one between two
// synchronizes in a row that no reading fell between.
void TestWatchedPollMoments::pollHeldAtAnyReadKeepsTheBusTimes()
{
    QFETCH(int, mode);
    QFETCH(int, syncOption);
    QFETCH(int, field);
    QFETCH(int, unitUs);
    QFETCH(int, periodUs);
    QFETCH(int, holdUs);
    QFETCH(QString, heldCall);
    QFETCH(int, nth);
    QFETCH(int, lateUs);
    QFETCH(int, secondSyncUs);
    QCOMPARE(vx3emu_bus_trace(0, 1), 0);
    const Watched watched = openWatched(mode, 0, uint16_t(field));
    if (syncOption != 0)
        QCOMPARE(msp_WriteReg(watched.handle, 2, uint16_t(msp_ReadReg(watched.handle, 2) | syncOption)), 0);
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    // The entry the stack's writer begins at: the bus's message i goes into entry first + i.
    const int firstEntry = (msp_ReadReg(watched.handle, 3) - msp_AddressOf(watched.stack)) / 4;
    const Bc bc = openBc(secondSyncUs > 0 ? 3 : 2, uint16_t(periodUs / 100), kUnit64us);
    addMessage(bc, 1, 5, 1, 0, 2, {}, 500);
    for (int sync = 0; sync < (secondSyncUs > 0 ? 2 : 1); ++sync) {
        if (syncOption == kSyncLoads)
            addMessage(bc, 13, 31, 0, 17, 1, {0x3039}, secondSyncUs); // broadcast "synchronize" with data word
        else
            addMessage(bc, 12, 31, 0, 1, 0, {}, secondSyncUs); // broadcast "synchronize"
    }
    startBc(bc, MSP_BC_REPEAT);
    pollEveryMs(rec, 3);
    vx3emu_bus_item first{};
    QCOMPARE(vx3emu_bus_trace_get(0, 0, &first), 0);
    const QByteArray call = heldCall.toLatin1();
    // From the poll before each held one to the poll after it: what the stack could not hold of
    // the messages stored meanwhile is all that may be lost there.
    struct Window {
        uint64_t from;
        uint64_t heldAt;
        uint64_t heldUntil;
        uint64_t until;
    };
    std::vector<Window> heldWindows;
    const auto poll = [&] {
        rec.watcher->pollOnce();
        if (!heldWindows.empty() && heldWindows.back().until == 0)
            heldWindows.back().until = vx3emu_now();
    };
    for (int phase = 0; phase < periodUs; phase += kPhaseStepUs) {
        // The next frame that leaves two polls before the held one.
        const uint64_t frames = (vx3emu_now() + 2000 - first.start_us) / uint64_t(periodUs) + 1;
        const uint64_t heldAt = first.start_us + frames * uint64_t(periodUs) + uint64_t(phase);
        while (vx3emu_now() + 1000 < heldAt) {
            vx3emu_advance(1000);
            poll();
        }
        const uint64_t pollBefore = vx3emu_now();
        vx3emu_advance(heldAt - vx3emu_now());
        if (lateUs > 0)
            QCOMPARE(vx3emu_delay_call("msp_ReadReg", 1, uint64_t(lateUs)), 0);
        QCOMPARE(vx3emu_delay_call(call.constData(), nth, uint64_t(holdUs)), 0);
        poll();
        heldWindows.push_back({pollBefore, heldAt, heldAt + uint64_t(lateUs + holdUs), 0});
        vx3emu_clear_faults();
    }
    vx3emu_advance(1000);
    poll();
    msp_WriteReg(bc.handle, 3, MSP_CMD_STOP_FRAME);
    pollEveryMs(rec, 20);

    const auto kept = rec.messages();
    const auto sent = busMessages();
    QString failure;
    int untimed = 0;
    const int missing = syncOption != 0 ? checkSynchronizedAgainstTheBus(kept, sent, unitUs, untimed, failure)
                                        : checkAgainstTheBus(kept, sent, uint64_t(unitUs), failure);
    QVERIFY2(missing >= 0, qPrintable(failure));
    QCOMPARE(kept.size() + size_t(missing), sent.size());
    if (holdUs < periodUs)
        QCOMPARE(missing, 0);
    // The stack keeps its last 64 entries however long the poll was held. (A terminal whose
    // timer the synchronizes start again writes the same words into an entry a lap later: where
    // the writer's straight way across the hold passes the stack's end, the adapter's latch of
    // that pass cannot tell one pass from a lap more, and only the entries surely written since
    // the poll before are owed, the place marked.)
    // Looked up in the ends sorted (a count over the whole run for each window made the row's
    // judgement take minutes on a slow machine).
    std::vector<uint64_t> ends;
    ends.reserve(sent.size());
    for (const vx3emu_bus_item& m : sent)
        ends.push_back(m.end_us);
    std::sort(ends.begin(), ends.end());
    const auto storedBy = [&ends](uint64_t t) { return int(std::upper_bound(ends.begin(), ends.end(), t) - ends.begin()); };
    const auto writerAt = [&](uint64_t t) { return (firstEntry + storedBy(t)) % 64; };
    int unheld = 0;
    for (const Window& w : heldWindows) {
        const int stored = storedBy(w.until) - storedBy(w.from);
        // From a reading of where the writer stands before the hold to one after it.
        bool passUntold = false;
        for (const uint64_t before : {w.from, w.heldAt})
            for (const uint64_t after : {w.heldUntil, w.until})
                passUntold = passUntold || (syncOption != 0 && writerAt(after) < writerAt(before));
        unheld += passUntold ? stored : std::max(0, stored - 64);
    }
    QVERIFY2(missing <= unheld, qPrintable(QStringLiteral("%1 messages lost, the stack could not hold %2")
                                               .arg(missing).arg(unheld)));
    // Too short for a batch to hold a synchronize while the reading finds the timer started
    // again by the next one: every step is told. Of two synchronizes in a row, the step from the
    // first to the second is told only by a reading between them; every other one is.
    if (lateUs + holdUs < periodUs / 2 && secondSyncUs == 0)
        QCOMPARE(untimed, 0);
    if (lateUs + holdUs < periodUs / 2 && secondSyncUs > 0)
        for (size_t i = 0; i < kept.size(); ++i)
            QVERIFY2(!kept[i].isRollOver() || (kept[i].command >> 11) == 31,
                     qPrintable(QStringLiteral("record %1 (%2) is marked").arg(i).arg(kept[i].command, 4, 16)));
    QVERIFY(rec.watcher->lossCount() == 0 || missing > 0);
    QVERIFY2(missing == 0 || rec.watcher->lossCount() > 0, "messages lost, none counted");
}

TAVRIN_TEST_MAIN(TestWatchedPollMoments)
#include "tst_watched_poll_moments.moc"

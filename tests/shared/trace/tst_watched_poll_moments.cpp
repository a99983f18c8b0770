// A terminal's and a monitor's watcher polled by hand on the emulated bus at the moments that
// are hard to read: a burst that fills the stack followed by silence, and a poll held up
// between any two of its reads, wherever it falls in the frame. Each trace is judged against
// the bus's own record.
#include "tests/shared/trace/watched_bus.h"
#include "tests/support/test_main.h"

using namespace fixture;

namespace {

constexpr int kTerminal = 2;
constexpr int kMonitor = 4;

struct Watched {
    int handle = 0;
    int stack = 0;
};

// Terminal 5 or a monitor of every terminal, with a stack of 64 entries on the time tag of
// `field`.
Watched openWatched(int mode, uint16_t field)
{
    if (mode == kTerminal) {
        const Rt rt = openRt(5, false, 0, field);
        return {rt.handle, rt.stack};
    }
    const Mt mt = openMt(0, field);
    return {mt.handle, mt.commands};
}

} // namespace

class TestWatchedPollMoments : public QObject {
    Q_OBJECT
private slots:
    void init() { startLibrary(); }
    void cleanupTestCase() { vx3emu_reset_library(); }
    void burstThatFillsTheStackThenSilenceIsNoRunOver_data();
    void burstThatFillsTheStackThenSilenceIsNoRunOver();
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
    const Watched watched = openWatched(mode, uint16_t(field));
    BusClock clock;
    Recording rec(false, uint16_t(mode), watched.handle, watched.stack, nullptr, &clock);
    QCOMPARE(int(rec.watcher->device().stackSize()), 64);
    const Bc bc = openBc(64, uint16_t(periodUs / 100), kUnit64us);
    for (int k = 0; k < 64; ++k)
        addMessage(bc, 12, 31, 0, 1, 0); // broadcast "synchronize" without data word
    startBc(bc, MSP_BC_REPEAT);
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

TAVRIN_TEST_MAIN(TestWatchedPollMoments)
#include "tst_watched_poll_moments.moc"

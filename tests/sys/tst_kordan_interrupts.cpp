// The adapter's interrupts: which ones the driver claims, the register bit it clears, the
// deferred call that pulses the named event, and the event's life with the open files.

#include "tests/sys/kordan_bench.h"

#include <thread>

using namespace fixture;

namespace {
// Number 0 fits because each test starts a fresh machine and adds a single card, which takes the
// lowest number.
const std::u16string EventName = u"\\BaseNamedObjects\\KORDAN0_INTR";
// Byte offset in window 0. The rows below expect a claim when bit 2 or bit 5 is set (mask 0x24),
// and a claim clears bit 6 (0x40).
constexpr ULONG InterruptRegister = 0x4C;
}  // namespace

// Each test builds its own Machine, so the driver's state does not carry over. The usual path is
// to set the register, call raiseInterrupt for the claim, then runDpcs for the deferred call, and
// compare eventSets, which counts pulses that eventSignalled can no longer show.
class TestKordanInterrupts : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void claim_data();
    void claim();
    void severalInterruptsOnePulse();
    void waiterBeforeAndAfterPulse();
    void noFileOpen();
    void pulseByRequest();
    void eventLivesWithOpenFiles();
    void eventLivesThroughManyOpens();
    void reopenedEventStartsClear();
    void disconnectedInterruptIsNotSeen();

private:
    // Carries the bench's complaints out of a test, whose Machine is a local and is gone before
    // cleanup() runs.
    QStringList violations_;
};

// Qt Test runs this after each test function and each data row, so a broken platform rule fails
// the row that caused it. Tests must fill violations_ as their last step, while the bench still
// exists.
void TestKordanInterrupts::cleanup() { QCOMPARE(violations_, QStringList()); }

// The value after a claim is the old one without 0x40: 0x80000145 has bit 2 set and becomes
// 0x80000105. An unclaimed value must stay whole, as 0x40 does, and 0xFFFFFFDB is every bit except
// 2 and 5.
void TestKordanInterrupts::claim_data()
{
    QTest::addColumn<ULONG>("value");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<ULONG>("after");
    QTest::newRow("bit 5") << 0x20u << true << 0x20u;
    QTest::newRow("bit 2") << 0x04u << true << 0x04u;
    QTest::newRow("bit 5 with bit 6") << 0x60u << true << 0x20u;
    QTest::newRow("bit 2 with bit 6 and others") << 0x80000145u << true << 0x80000105u;
    QTest::newRow("all bits") << 0xFFFFFFFFu << true << 0xFFFFFFBFu;
    QTest::newRow("bit 6 only") << 0x40u << false << 0x40u;
    QTest::newRow("bit 0 only") << 0x01u << false << 0x01u;
    QTest::newRow("neither 2 nor 5") << 0xFFFFFFDBu << false << 0xFFFFFFDBu;
}

void TestKordanInterrupts::claim()
{
    QFETCH(ULONG, value);
    QFETCH(bool, claimed);
    QFETCH(ULONG, after);
    Machine m;
    Card* card = m.ready();
    QVERIFY(m.bench.open(card, ClientA, Exclusive));
    m.bench.setRegister(card, 0, InterruptRegister, value);
    // Drops the lines of loading and preparing, so the log comparison below sees the interrupt's
    // own output.
    m.bench.clearLog();
    QCOMPARE(m.bench.raiseInterrupt(card), claimed);
    QCOMPARE(m.bench.registerValue(card, 0, InterruptRegister), after);
    // An unclaimed interrupt must not queue the deferred call either, so the count of calls run is
    // 0 and the event is not pulsed.
    QCOMPARE(m.bench.runDpcs(), claimed ? 1 : 0);
    QCOMPARE(m.bench.eventSets(EventName), uint64_t(claimed ? 1 : 0));
    QVERIFY(!m.bench.eventSignalled(EventName));  // a pulse leaves the event clear
    QCOMPARE(lines(m.bench), claimed ? QStringList{"MKO0: INTERRUPT_DPC"} : QStringList{});
    violations_ = violations(m.bench);
}

void TestKordanInterrupts::severalInterruptsOnePulse()
{
    Machine m;
    Card* card = m.ready();
    QVERIFY(m.bench.open(card, ClientA, Exclusive));
    for (int i = 0; i < 3; ++i) {
        // The driver clears bit 6 and leaves 0x24, so writing 0x64 again makes each round a full
        // new request from the card.
        m.bench.setRegister(card, 0, InterruptRegister, 0x64);
        QVERIFY(m.bench.raiseInterrupt(card));
    }
    // Three claims before the deferred call runs share one queued call, hence one pulse. The
    // second runDpcs proves nothing was left in the queue.
    QCOMPARE(m.bench.runDpcs(), 1);
    QCOMPARE(m.bench.eventSets(EventName), uint64_t(1));
    QCOMPARE(m.bench.runDpcs(), 0);
    violations_ = violations(m.bench);
}

void TestKordanInterrupts::waiterBeforeAndAfterPulse()
{
    Machine m;
    Card* card = m.ready();
    QVERIFY(m.bench.open(card, ClientA, Exclusive));
    const kmdf::EventHandle event = m.bench.openEvent(EventName);
    QVERIFY(event);

    bool released = false;
    std::thread waiter([&] { released = m.bench.waitEvent(event, 10000); });
    // The pulse must not come before the wait has begun: it leaves the event clear, so a late
    // waiter would sit out its whole timeout and released would stay false.
    while (m.bench.eventWaiters(EventName) == 0)
        std::this_thread::yield();
    m.bench.setRegister(card, 0, InterruptRegister, 0x20);
    QVERIFY(m.bench.raiseInterrupt(card));
    QCOMPARE(m.bench.runDpcs(), 1);
    // The thread writes released without a lock, so it may be read only after the join.
    waiter.join();
    QVERIFY(released);

    // a wait that starts after the pulse is not released by it
    QVERIFY(!m.bench.waitEvent(event, 50));
    m.bench.closeEvent(event);
    violations_ = violations(m.bench);
}

// With no file open there is no event to pulse, yet the interrupt is still claimed and bit 6
// cleared (0x44 becomes 0x04). The deferred call then logs an ERROR line instead. The second round
// shows that the first failure does not stop later interrupts.
void TestKordanInterrupts::noFileOpen()
{
    Machine m;
    Card* card = m.ready();
    m.bench.clearLog();
    for (int i = 0; i < 2; ++i) {
        m.bench.setRegister(card, 0, InterruptRegister, 0x44);
        QVERIFY(m.bench.raiseInterrupt(card));
        QCOMPARE(m.bench.registerValue(card, 0, InterruptRegister), 0x04u);
        QCOMPARE(m.bench.runDpcs(), 1);
    }
    QCOMPARE(lines(m.bench), (QStringList{"MKO0: INTERRUPT_DPC", "MKO0: INTERRUPT_DPC ERROR", "MKO0: INTERRUPT_DPC",
                                          "MKO0: INTERRUPT_DPC ERROR"}));
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    violations_ = violations(m.bench);
}

void TestKordanInterrupts::pulseByRequest()
{
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientA, Shared);
    const kmdf::EventHandle event = m.bench.openEvent(EventName);
    bool released = false;
    std::thread waiter([&] { released = m.bench.waitEvent(event, 10000); });
    while (m.bench.eventWaiters(EventName) == 0)
        std::this_thread::yield();
    m.bench.clearLog();
    // The request pulses the event itself: no runDpcs call is needed, and the log stays empty
    // because the INTERRUPT_DPC line belongs to the deferred call.
    const IoResult result = m.bench.ioctl(file, KORDAN_IOCTL_PULSE_EVENT, {}, 0);
    // Joined before the checks, since a failed check returns from the function and destroying a
    // joinable std::thread ends the program.
    waiter.join();
    QCOMPARE(result.status, STATUS_SUCCESS);
    QCOMPARE(result.information, ULONG_PTR(0));
    QVERIFY(released);
    QCOMPARE(m.bench.eventSets(EventName), uint64_t(1));
    QVERIFY(!m.bench.eventSignalled(EventName));
    QVERIFY(m.bench.log().empty());
    m.bench.closeEvent(event);
    violations_ = violations(m.bench);
}

void TestKordanInterrupts::eventLivesWithOpenFiles()
{
    Machine m;
    Card* card = m.ready();
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    File* regular = m.bench.open(card, ClientA, Exclusive);
    File* backdoor = m.bench.open(card, ClientB, Shared);
    QCOMPARE(m.bench.liveNamedEvents(), 1);
    m.bench.close(regular);
    QCOMPARE(m.bench.liveNamedEvents(), 1);  // a file is still open
    m.bench.close(backdoor);
    QCOMPARE(m.bench.liveNamedEvents(), 0);

    // a client's handle keeps the object, but the driver no longer pulses it
    File* file = m.bench.open(card, ClientA, Exclusive);
    // The client's handle keeps the object alive after the last file closes, so liveNamedEvents
    // stays 1. The zero eventSets and the ERROR line then show that the driver let go of its own
    // reference.
    const kmdf::EventHandle event = m.bench.openEvent(EventName);
    m.bench.close(file);
    QCOMPARE(m.bench.liveNamedEvents(), 1);
    m.bench.setRegister(card, 0, InterruptRegister, 0x20);
    QVERIFY(m.bench.raiseInterrupt(card));
    m.bench.runDpcs();
    QCOMPARE(m.bench.eventSets(EventName), uint64_t(0));
    QVERIFY(lines(m.bench).contains("MKO0: INTERRUPT_DPC ERROR"));
    m.bench.closeEvent(event);
    QCOMPARE(m.bench.liveNamedEvents(), 0);
    violations_ = violations(m.bench);
}

// Any process may open backdoor files, as many as it likes: past 65,536 of them, one close
// must still not count the device as unused.
void TestKordanInterrupts::eventLivesThroughManyOpens()
{
    // One close leaves 65,536 files open, a number whose low 16 bits are zero: a 16-bit count
    // would read as no files and drop the event.
    constexpr int Opens = 65537;
    Machine m;
    Card* card = m.ready();
    std::vector<File*> files;
    files.reserve(Opens);
    for (int i = 0; i < Opens; ++i) {
        files.push_back(m.bench.open(card, ClientB, Shared));
        QVERIFY(files.back());
    }
    m.bench.close(files.back());
    files.pop_back();
    m.bench.clearLog();
    QCOMPARE(m.bench.liveNamedEvents(), 1);
    const kmdf::EventHandle event = m.bench.openEvent(EventName);
    QVERIFY(event != 0);

    // an interrupt and a pulse request each release a waiting client
    for (const bool byInterrupt : {true, false}) {
        bool released = false;
        std::thread waiter([&] { released = m.bench.waitEvent(event, 10000); });
        while (m.bench.eventWaiters(EventName) == 0)
            std::this_thread::yield();
        if (byInterrupt) {
            m.bench.setRegister(card, 0, InterruptRegister, 0x20);
            QVERIFY(m.bench.raiseInterrupt(card));
            QCOMPARE(m.bench.runDpcs(), 1);
        } else {
            QCOMPARE(m.bench.ioctl(files.front(), KORDAN_IOCTL_PULSE_EVENT, {}, 0).status, STATUS_SUCCESS);
        }
        waiter.join();
        QVERIFY(released);
    }
    // One pulse per way of asking, but just one log line, as the request does not pass through the
    // deferred call.
    QCOMPARE(m.bench.eventSets(EventName), uint64_t(2));
    QCOMPARE(lines(m.bench), QStringList{"MKO0: INTERRUPT_DPC"});
    m.bench.closeEvent(event);

    for (File* file : files)
        m.bench.close(file);
    QCOMPARE(m.bench.liveNamedEvents(), 0);  // the last close still releases it
    violations_ = violations(m.bench);
}

void TestKordanInterrupts::reopenedEventStartsClear()
{
    Machine m;
    Card* card = m.ready();
    File* file = m.bench.open(card, ClientA, Exclusive);
    const kmdf::EventHandle event = m.bench.openEvent(EventName);
    // The client's handle outlives the file, so the next open finds the existing object with
    // whatever state it was left in and has to clear it.
    m.bench.close(file);
    m.bench.setEvent(event);  // left signalled by a client while no file was open
    QVERIFY(m.bench.eventSignalled(EventName));
    File* again = m.bench.open(card, ClientA, Exclusive);
    QVERIFY(again);
    QVERIFY(!m.bench.eventSignalled(EventName));
    // A zero timeout only polls, so it confirms the clear state from the client's side without
    // delay.
    QVERIFY(!m.bench.waitEvent(event, 0));
    QCOMPARE(m.bench.liveNamedEvents(), 1);  // the same name, one object
    m.bench.closeEvent(event);
    violations_ = violations(m.bench);
}

void TestKordanInterrupts::disconnectedInterruptIsNotSeen()
{
    Machine m;
    NTSTATUS status;
    Card* card = m.bench.addCard(CardSpec::standard(), &status);
    m.bench.setRegister(card, 0, InterruptRegister, 0x20);
    QVERIFY(!m.bench.raiseInterrupt(card));  // connected only once the hardware is prepared
    QCOMPARE(m.bench.prepare(card), STATUS_SUCCESS);
    // The 0x20 written before the preparation is still in the register, because the refused
    // attempt changed nothing.
    QVERIFY(m.bench.raiseInterrupt(card));
    m.bench.runDpcs();
    QCOMPARE(m.bench.release(card), STATUS_SUCCESS);
    m.bench.setRegister(card, 0, InterruptRegister, 0x20);
    QVERIFY(!m.bench.raiseInterrupt(card));
    QCOMPARE(m.bench.registerValue(card, 0, InterruptRegister), 0x20u);
    violations_ = violations(m.bench);
}

QTEST_APPLESS_MAIN(TestKordanInterrupts)
#include "tst_kordan_interrupts.moc"

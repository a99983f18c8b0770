// The message record, the abstract trace, the stack ring and the statistics holder.
#include "shared/trace/device.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/stat_collector_holder.h"
#include "shared/trace/trace.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

#include <cstring>
#include <new>
#include <vector>

namespace {

// A device that only knows its ring size, as the stack trace reads it.
class RingDevice : public trace::Device {
public:
    // Puts the size straight into the base's field, so the ring tests need no adapter behind the
    // zero handle.
    explicit RingDevice(uint32_t size) : Device(trace::kMtMode, 0, 0, nullptr) { stack_size_ = size; }
};

// Ring position p holds command word p and delta 1000 + p, so a time names its entries.
void fillRing(trace::StackTrace& ring, uint32_t start)
{
    // The ring is filled under its mutex, which is released on return, before the tests read
    // through message().
    QMutexLocker lock(ring.mutex());
    for (uint32_t p = 0; p < ring.stackSize(); ++p) {
        msp_Message m{};
        m.command = uint16_t(p);
        ring.setEntry(p, m);
        ring.extra(p).delta = 1000 + p;
    }
    // The start is the position of the oldest entry: index i is read from position (start + i) %
    // size.
    ring.setStart(start);
    ring.setCount(ring.stackSize());
}

// An in-memory growing trace whose writes and base-time updates fail on request.
class MemoryTrace : public trace::GrowingTrace {
public:
    bool failWrites = false;
    bool failBaseTime = false;
    std::vector<trace::Message> messages;

    // A refused write changes neither the vector nor count_, so the two stay equal and a failed
    // append leaves no trace in size().
    bool write(const trace::Message& m) override
    {
        if (failWrites)
            return false;
        messages.push_back(m);
        ++count_;
        return true;
    }
    // An index beyond the stored messages throws from at() and does not return false, so a wrong
    // index in a test shows at once.
    bool setMessageWithoutLockAndSig(unsigned index, const trace::Message& m) override
    {
        messages.at(index) = m;
        return true;
    }

protected:
    bool getMessage(unsigned index, trace::Message& out) override
    {
        out = messages.at(index);
        return true;
    }
    bool onChangeBaseTime() override { return !failBaseTime; }
};

// Keeps the arguments of the latest call and the number of calls, which tells a repeated call from
// a single one and shows when none came.
struct CallRecord {
    std::vector<uint16_t> args;
    int calls = 0;
};

class RecordingCollector : public IBusStatCollector {
public:
    CallRecord last;
    void statMessage(uint16_t format, uint16_t errors, uint16_t command, uint16_t status, uint16_t command2,
                     uint16_t status2) override
    {
        last.args = {format, errors, command, status, command2, status2};
        ++last.calls;
    }
    void stateChanged(int) override {}
};

} // namespace

// Checks the trace model without any adapter: the layout and marks of a message, how a ring turns
// positions and deltas into indexes and times, and what a growing trace reports when storage
// fails. The small classes above stand at its edges, supplying a ring size, failures on request
// and a record of forwarded statistics. Ring tests fill entries under the ring's mutex and let it
// go before reading.
class TestTraceModel : public QObject {
    Q_OBJECT
private slots:
    void messageLeavesLibraryBytesAndZeroesTime();
    void wordCountMarks_data();
    void wordCountMarks();
    void ringReadsFromItsStart_data();
    void ringReadsFromItsStart();
    void ringRefusesIndexBeyondItsSize_data();
    void ringRefusesIndexBeyondItsSize();
    void ringEntriesCarryTheirMarks();
    void failedBaseTimeUpdateKeepsTheNewTime();
    void appendSignalsOnlyWrittenMessages();
    void emptyTraceHasNothing();
    void holderForwardsToItsCollector();
};

void TestTraceModel::messageLeavesLibraryBytesAndZeroesTime()
{
    alignas(trace::Message) unsigned char storage[sizeof(trace::Message)];
    std::memset(storage, 0xA5, sizeof storage);
    // Built over bytes already set to 0xA5, so a field the constructor leaves alone still reads
    // 0xA5A5, while the time must come out as 0.
    auto* m = new (storage) trace::Message;
    QCOMPARE(m->format, uint16_t(0xA5A5));
    QCOMPARE(m->timeTag, uint16_t(0xA5A5));
    QCOMPARE(m->time, uint64_t(0));
    // The time follows the 88 library bytes; the trace file relies on it.
    QCOMPARE(reinterpret_cast<unsigned char*>(&m->time) - storage, std::ptrdiff_t(88));
    QCOMPARE(reinterpret_cast<unsigned char*>(&m->timeTag) - storage, std::ptrdiff_t(82));
}

// The low six bits hold the number of data words, 0x80 marks a roll-over and 0x100 a superseded
// message: 0x0182 = 0x100 + 0x80 + 2. Six bits are needed because 32 words is 0x20, which five
// could not hold.
void TestTraceModel::wordCountMarks_data()
{
    QTest::addColumn<int>("wordCount");
    QTest::addColumn<int>("dataWords");
    QTest::addColumn<bool>("rollOver");
    QTest::addColumn<bool>("superseded");
    QTest::newRow("both marks") << 0x0182 << 2 << true << true;
    QTest::newRow("32 words, no mark") << 0x0020 << 32 << false << false;
    QTest::newRow("roll-over only") << 0x00A0 << 32 << true << false;
    QTest::newRow("superseded, no words") << 0x0100 << 0 << false << true;
}

void TestTraceModel::wordCountMarks()
{
    QFETCH(int, wordCount);
    trace::Message m;
    m.wordCount = uint16_t(wordCount);
    QTEST(int(m.dataWordCount()), "dataWords");
    QTEST(m.isRollOver(), "rollOver");
    QTEST(m.isSuperseded(), "superseded");

    trace::Message marked;
    // Starts from the bare count, so the setters must add their bits without disturbing it: 2
    // becomes 0x182.
    marked.wordCount = uint16_t(wordCount & 0x3F);
    marked.setRollOver();
    marked.setSuperseded();
    QCOMPARE(int(marked.wordCount), (wordCount & 0x3F) | 0x180);
}

// An entry's time is the sum of the deltas after the oldest entry, up to and including its own.
// With start 60, index 5 lies at (60 + 5) % 64 = 1, and positions 61, 62, 63, 0 and 1 add up to
// 5187. The oldest entry's own delta is left out, as it leads from a message no longer in the
// ring.
void TestTraceModel::ringReadsFromItsStart_data()
{
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("index");
    QTest::addColumn<int>("position");
    QTest::addColumn<quint64>("time");
    QTest::newRow("start 0, oldest") << 0u << 0u << 0 << quint64(0);
    QTest::newRow("start 5, oldest has time 0") << 5u << 0u << 5 << quint64(0);
    QTest::newRow("start 5, next") << 5u << 1u << 6 << quint64(1006);
    QTest::newRow("start 60, across the end")
        << 60u << 5u << 1 << quint64(1061 + 1062 + 1063 + 1000 + 1001);
    // The newest entry: every delta but the oldest entry's own.
    QTest::newRow("start 63, newest") << 63u << 63u << 62
                                      << quint64(64 * 1000 + (63 * 64) / 2 - 1063);
}

void TestTraceModel::ringReadsFromItsStart()
{
    QFETCH(uint, start);
    QFETCH(uint, index);
    RingDevice device(64);
    trace::StackTrace ring(device, trace::kMtMode);
    fillRing(ring, start);
    trace::Message m;
    QVERIFY(ring.message(index, m));
    QTEST(int(m.command), "position");
    QTEST(quint64(m.time), "time");
    // A block read from the oldest entry ends with the same message.
    std::vector<trace::Message> block(index + 1);
    // Reading index + 1 messages from 0 makes the last one the message read singly above, so both
    // ways of reading must agree on position and time.
    QVERIFY(ring.readMessages(0, index + 1, block.data()));
    QTEST(int(block.back().command), "position");
    QTEST(quint64(block.back().time), "time");
}

// The valid indexes are 0 to 63, so 64 is the first one refused. 4000000000 does not fit a signed
// 32-bit int, so it shows that both the check and the text treat the index as unsigned.
void TestTraceModel::ringRefusesIndexBeyondItsSize_data()
{
    QTest::addColumn<uint>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("size") << 64u << QStringLiteral("Внутренняя ошибка выход за пределы стека, индекс 64, размер 64");
    QTest::newRow("far beyond") << 4000000000u
                                << QStringLiteral("Внутренняя ошибка выход за пределы стека, индекс 4000000000, размер 64");
}

void TestTraceModel::ringRefusesIndexBeyondItsSize()
{
    QFETCH(uint, index);
    RingDevice device(64);
    trace::StackTrace ring(device, trace::kRtMode);
    trace::Message m;
    QVERIFY(!ring.message(index, m));
    QTEST(ring.errorText(), "text");
    // Below the ring size an entry is readable even before it was filled.
    QVERIFY(ring.message(63, m));
}

// The marks are kept beside the library's message and joined to its word count on reading: 3 |
// 0x80 = 0x83 and 3 | 0x100 = 0x103. The stored count itself stays 3.
void TestTraceModel::ringEntriesCarryTheirMarks()
{
    RingDevice device(4);
    trace::StackTrace ring(device, trace::kRtMode);
    {
        QMutexLocker lock(ring.mutex());
        msp_Message m{};
        m.wordCount = 3;
        for (uint32_t p = 0; p < 4; ++p)
            ring.setEntry(p, m);
        ring.extra(1).rollOver = true;
        ring.extra(2).superseded = true;
        ring.setCount(4);
    }
    const int expected[] = {3, 0x83, 0x103, 3};
    for (unsigned i = 0; i < 4; ++i) {
        trace::Message m;
        QVERIFY(ring.message(i, m));
        QCOMPARE(int(m.wordCount), expected[i]);
    }
}

void TestTraceModel::failedBaseTimeUpdateKeepsTheNewTime()
{
    MemoryTrace trace;
    trace.failBaseTime = true;
    const QDateTime when(QDate(2024, 3, 1), QTime(12, 0));
    // The false result tells only that the trace could not pass the change on; the new base time
    // is in force all the same.
    QVERIFY(!trace.setBaseTime(when));
    QCOMPARE(trace.baseTime(), when);
    trace.failBaseTime = false;
    QVERIFY(trace.setBaseTime(when.addSecs(1)));
}

void TestTraceModel::appendSignalsOnlyWrittenMessages()
{
    MemoryTrace trace;
    QSignalSpy changed(&trace, &trace::Trace::dataChanged);
    trace::Message m;
    m.command = 0x2822;
    QVERIFY(trace.append(m));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(trace.size(), 1u);
    trace.failWrites = true;
    // A refused write must not raise dataChanged, or a view would go looking for a message that is
    // not there.
    QVERIFY(!trace.append(m));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(trace.size(), 1u);
}

void TestTraceModel::emptyTraceHasNothing()
{
    trace::EmptyTrace* empty = trace::EmptyTrace::instance();
    QCOMPARE(empty, trace::EmptyTrace::instance());
    QCOMPARE(empty->size(), 0u);
    // Mode 0 has none of the controller, terminal and monitor bits, so the empty trace belongs to
    // no kind of device.
    QCOMPARE(empty->mode(), uint16_t(0));
}

// The caller holds the holder's lock around statMessage(), while set() is called without it. The
// six fields have different values, so two arguments passed in the wrong order fail the
// comparison.
void TestTraceModel::holderForwardsToItsCollector()
{
    StatCollectorHolder holder;
    trace::Message m;
    m.format = 3;
    m.errors = 0x10;
    m.command = 0x28A2;
    m.status = 0x2800;
    m.command2 = 0x1C22;
    m.status2 = 0x1800;
    {
        QMutexLocker lock(&holder.lock());
        holder.statMessage(m); // no collector: nothing happens
    }
    RecordingCollector collector;
    holder.set(&collector);
    QCOMPARE(holder.collector(), &collector);
    {
        QMutexLocker lock(&holder.lock());
        holder.statMessage(m);
    }
    QCOMPARE(collector.last.calls, 1);
    QCOMPARE(collector.last.args, (std::vector<uint16_t>{3, 0x10, 0x28A2, 0x2800, 0x1C22, 0x1800}));
    // The collector is declared after the holder and so is destroyed first; detaching it here
    // leaves the holder without a pointer to it. The count staying at 1 shows that nothing more is
    // forwarded.
    holder.set(nullptr);
    {
        QMutexLocker lock(&holder.lock());
        holder.statMessage(m);
    }
    QCOMPARE(collector.last.calls, 1);
}

TAVRIN_TEST_MAIN(TestTraceModel)
#include "tst_trace_model.moc"

// Which messages of a bus controller's frame its trace lacks before each one it kept, from
// the kept message's entry and time alone: a frame of 4 messages every 500 us, times read
// with the 64 us timer's resolution, as a late reader keeps some messages and loses others.

#include "shared/trace/frame_passes.h"
#include "tests/support/test_main.h"

#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

constexpr int kEntries = 4;
constexpr uint64_t kPeriodUs = 500;
constexpr uint64_t kUnitUs = 64;
// Each entry's start after its pass's start.
constexpr uint64_t kOffsetUs[kEntries] = {0, 110, 220, 330};

// When the controller sent its message number `index` (from 0), as its time tag reads it.
uint64_t sent_at(int index)
{
    const uint64_t exact = uint64_t(index / kEntries) * kPeriodUs + kOffsetUs[index % kEntries];
    return exact / kUnitUs * kUnitUs;
}

} // namespace

class TestFramePasses : public QObject {
    Q_OBJECT
private slots:
    void lostMessagesBeforeEachKept_data();
    void lostMessagesBeforeEachKept();
};

void TestFramePasses::lostMessagesBeforeEachKept_data()
{
    QTest::addColumn<std::vector<int>>("kept"); // numbers of the messages the trace kept

    QTest::newRow("every message") << std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    QTest::newRow("passes lost after the last entry") << std::vector<int>{0, 1, 2, 3, 16, 17, 18, 19, 20};
    QTest::newRow("entries skipped") << std::vector<int>{0, 2, 3, 5, 6, 7, 9, 15, 16};
    // A pass lost between two neighbouring entries hides in one step of the times; twice
    // between two entries 0 it must not pass for one long pass, or later losses go uncounted.
    QTest::newRow("a pass lost between neighbours, twice")
        << std::vector<int>{0, 5, 6, 11, 12, 15, 28, 29, 30, 31, 48, 49};
    QTest::newRow("first kept mid-run") << std::vector<int>{42, 43, 60, 61, 62, 63, 64, 80};
}

void TestFramePasses::lostMessagesBeforeEachKept()
{
    QFETCH(std::vector<int>, kept);

    trace::FramePasses passes(kEntries, kPeriodUs, kUnitUs);
    int next = 0; // the first message not yet accounted for
    for (int index : kept) {
        const trace::FramePasses::Gap gap = passes.next(uint32_t(index % kEntries), sent_at(index));
        const uint64_t lost = uint64_t(index - next);
        const uint64_t passesTouched = lost == 0 ? 0 : uint64_t((index - 1) / kEntries - next / kEntries + 1);
        QVERIFY2(gap.messages == lost && gap.passes == passesTouched,
                 qPrintable(QStringLiteral("before message %1: %2 lost in %3 passes told, %4 in %5 expected")
                                .arg(index)
                                .arg(gap.messages)
                                .arg(gap.passes)
                                .arg(lost)
                                .arg(passesTouched)));
        next = index + 1;
    }
}

TAVRIN_TEST_MAIN(TestFramePasses)
#include "tst_frame_passes.moc"

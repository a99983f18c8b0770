// How long a watcher waits between polls: a third of the time the adapter's stack takes to
// fill at the bus's fastest, between the watcher's period and 10 ms.

#include "shared/trace/poll_schedule.h"
#include "tests/support/test_main.h"

#include <QtTest>

class TestPollSchedule : public QObject {
    Q_OBJECT
private slots:
    void intervalFollowsTheStack_data();
    void intervalFollowsTheStack();
};

void TestPollSchedule::intervalFollowsTheStack_data()
{
    QTest::addColumn<uint64_t>("fillUs");
    QTest::addColumn<int64_t>("interval");

    const uint64_t shortest = trace::kShortestMessageUs;
    QTest::newRow("64 entries (1.5 ms at the ceiling): every period") << 64 * shortest << int64_t(1000);
    QTest::newRow("256 entries: a third of their 6.1 ms") << 256 * shortest << int64_t(2048);
    QTest::newRow("4096 entries (98 ms): the longest wait, a tenth of the stack a read")
        << 4096 * shortest << trace::kLongestPollIntervalUs;
    QTest::newRow("a stack of one entry: every period") << shortest << int64_t(1000);
}

void TestPollSchedule::intervalFollowsTheStack()
{
    QFETCH(uint64_t, fillUs);
    QFETCH(int64_t, interval);
    QCOMPARE(trace::pollIntervalUs(fillUs, 1000), interval);
}

TAVRIN_TEST_MAIN(TestPollSchedule)
#include "tst_poll_schedule.moc"

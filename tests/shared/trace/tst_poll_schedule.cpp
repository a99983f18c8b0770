// How long a watcher waits between polls: as long as the adapter's stack stays safe at the
// traffic seen, quick again as soon as a poll finds the stack filling.

#include "shared/trace/poll_schedule.h"
#include "tests/support/test_main.h"

#include <QtTest>

#include <vector>

namespace {

struct Poll {
    uint64_t messages;
    int64_t sinceUs;
};

constexpr int64_t kPeriodUs = 1000;
constexpr uint64_t kCeilingUs = trace::kShortestMessageUs;

// `count` polls `everyUs` apart, each reading what arrives at one message per `messageUs`.
std::vector<Poll> steady(int count, int64_t everyUs, double messageUs)
{
    return std::vector<Poll>(size_t(count), Poll{uint64_t(double(everyUs) / messageUs), everyUs});
}

std::vector<Poll> operator+(std::vector<Poll> a, const std::vector<Poll>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Poll>)

class TestPollSchedule : public QObject {
    Q_OBJECT
private slots:
    void intervalFollowsStackAndTraffic_data();
    void intervalFollowsStackAndTraffic();
};

void TestPollSchedule::intervalFollowsStackAndTraffic_data()
{
    QTest::addColumn<uint32_t>("stack");
    QTest::addColumn<uint64_t>("fillUs");
    QTest::addColumn<std::vector<Poll>>("polls");
    QTest::addColumn<int64_t>("shortest"); // of the interval after the last poll
    QTest::addColumn<int64_t>("longest");

    const int64_t quiet = trace::PollSchedule::kQuietUs;
    const int64_t longest = trace::PollSchedule::kLongestUs;
    // 400 messages a second: 4 every 10 ms.
    QTest::newRow("64 entries, light bus: a wake-up every few milliseconds, not every one")
        << 64u << 64 * kCeilingUs << steady(20, 10000, 2500) << quiet << quiet;
    QTest::newRow("64 entries at the bus's ceiling: every millisecond")
        << 64u << 64 * kCeilingUs << steady(20, 1000, 24) << kPeriodUs << kPeriodUs;
    QTest::newRow("4096 entries at the ceiling: the longest wait, a tenth of the stack a read")
        << 4096u << 4096 * kCeilingUs << steady(20, 10000, 24) << longest << longest;
    QTest::newRow("256 entries, silent bus: the quiet wait")
        << 256u << 256 * kCeilingUs << steady(5, 10000, 1e9) << quiet << quiet;
    QTest::newRow("dense traffic begins: the next poll follows at once")
        << 64u << 64 * kCeilingUs << steady(20, 10000, 2500) + std::vector<Poll>{{400, 10000}} << kPeriodUs
        << kPeriodUs;
    QTest::newRow("dense traffic a moment ago: still quick")
        << 64u << 64 * kCeilingUs << steady(1000, 1000, 24) + steady(10, 10000, 1e9) << kPeriodUs << 2 * kPeriodUs;
    QTest::newRow("dense traffic seconds ago: waits long again")
        << 64u << 64 * kCeilingUs << steady(1000, 1000, 24) + steady(600, 10000, 1e9) << quiet << quiet;
    // A bus controller's frame of 4 messages every 10 ms: an entry is written again by the next pass.
    QTest::newRow("controller's frame, 10 ms passes: read three times a pass")
        << 4u << uint64_t(10000) << steady(20, 3333, 2500) << int64_t(3333) << int64_t(3333);
    QTest::newRow("controller's frame without period, at the ceiling: every millisecond")
        << 1u << kCeilingUs << steady(20, 1000, 24) << kPeriodUs << kPeriodUs;
}

void TestPollSchedule::intervalFollowsStackAndTraffic()
{
    QFETCH(uint32_t, stack);
    QFETCH(uint64_t, fillUs);
    QFETCH(std::vector<Poll>, polls);
    QFETCH(int64_t, shortest);
    QFETCH(int64_t, longest);

    trace::PollSchedule schedule(stack, fillUs, kPeriodUs);
    int64_t interval = 0;
    for (const Poll& poll : polls)
        interval = schedule.next(poll.messages, poll.sinceUs);
    QVERIFY2(interval >= shortest && interval <= longest, qPrintable(QString::number(interval)));
}

TAVRIN_TEST_MAIN(TestPollSchedule)
#include "tst_poll_schedule.moc"

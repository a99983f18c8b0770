// The watcher thread counts while the GUI thread evaluates: no count is lost and every
// copy the GUI takes is consistent. Also built with ThreadSanitizer (see the note in
// CMakeLists.txt), where it must run without a report.

#include "shared/activity/collector.h"
#include "tests/shared/activity/activity_probe.h"
#include "tests/support/test_main.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

using fixture::command_word;

class ActivityThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void watcher_counts_while_the_gui_evaluates();
};

void ActivityThreadsTest::watcher_counts_while_the_gui_evaluates()
{
    constexpr int kMessages = 1000000;
    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#2#8"), 1);
    collector.stateChanged(0);

    // Every copy the GUI takes of terminal 5, receive subaddress 3: each message there is
    // either valid or unanswered, never half counted.
    int evaluations = 0;
    int torn_copies = 0;
    connect(&collector.busStat(), &ActivityDetailedStat::lastActivityChanged, [&] {
        ++evaluations;
        const ActivityCounterSet set = collector.rtStat(5).countersFor(3, true);
        if (set[ActivityCounterSet::Total].count
            != set[ActivityCounterSet::Valid].count + set[ActivityCounterSet::NoAnswer].count)
            ++torn_copies;
    });

    std::atomic<bool> done{false};
    std::thread watcher([&] {
        const uint16_t rx5_3 = command_word(5, false, 3, 2);
        for (int i = 0; i < kMessages; i += 4) {
            collector.statMessage(1, 0, rx5_3, 0x2800, 0, 0);
            collector.statMessage(3, 0, command_word(2, false, 1, 4), 0x3800, command_word(7, true, 4, 4), 0x1000);
            collector.statMessage(1, 0x200, rx5_3, 0, 0, 0);
            collector.statMessage(7, 0, rx5_3, 0, 0, 0);
        }
        done = true;
    });

    // The GUI thread: the collector's own 100 ms timer, and more evaluations in between
    // so that many of them meet the watcher, until the watcher is through.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        collector.evaluateAll();
        if (done)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    watcher.join();
    collector.evaluateAll();
    qInfo("evaluations while counting: %d", evaluations - 1);

    QCOMPARE(torn_copies, 0);
    QCOMPARE(fixture::describe(collector),
             QStringLiteral("bus{n1000000 na250000 ok750000 tx250000 rx750000} bus.in2{n250000 ok250000 rx250000} "
                            "bus.in5{n500000 na250000 ok250000 rx500000} bus.out7{n250000 ok250000 tx250000} "
                            "rt2{n250000 ok250000 rx250000} rt2.in1{n250000 ok250000 rx250000} "
                            "rt5{n500000 na250000 ok250000 rx500000} rt5.in3{n500000 na250000 ok250000 rx500000} "
                            "rt7{n250000 ok250000 tx250000} rt7.out4{n250000 ok250000 tx250000}"));
}

TAVRIN_TEST_MAIN(ActivityThreadsTest)
#include "tst_activity_threads.moc"

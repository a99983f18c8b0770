// Costs of the activity statistics: counting one message in the watcher's loop, and one
// 100 ms evaluation of all 2,145 counter sets with every set touched.
// Measure in a Release build folder: ctest -L perf.

#include "shared/activity/collector.h"
#include "tests/shared/activity/activity_probe.h"
#include "tests/support/test_main.h"

using fixture::command_word;

class ActivityCollectorBench : public QObject {
    Q_OBJECT
private slots:
    void count_messages();
    void evaluate_every_set();
};

void ActivityCollectorBench::count_messages()
{
    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#2#8"), 1);
    collector.stateChanged(0);
    // 1,000 messages a round: receive, transmit, RT to RT and unanswered, over all terminals.
    QBENCHMARK {
        for (int i = 0; i < 250; ++i) {
            const int rt = i & 31;
            collector.statMessage(1, 0, command_word(rt, false, i & 31, 2), uint16_t(rt << 11), 0, 0);
            collector.statMessage(2, 0, command_word(rt, true, 3, 2), uint16_t(rt << 11 | 8), 0, 0);
            collector.statMessage(3, 0, command_word(rt, false, 1, 4), 0, command_word(31 - rt, true, 4, 4), 0);
            collector.statMessage(1, 0x200, command_word(rt, false, 5, 2), 0, 0, 0);
        }
    }
}

void ActivityCollectorBench::evaluate_every_set()
{
    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#2#8"), 1);
    collector.stateChanged(0);
    QBENCHMARK {
        for (int rt = 0; rt < 32; ++rt)
            for (int sa = 0; sa < 32; ++sa) {
                collector.statMessage(1, 0, command_word(rt, false, sa, 2), 0, 0, 0);
                collector.statMessage(2, 0, command_word(rt, true, sa, 2), 0, 0, 0);
            }
        collector.evaluateAll();
    }
}

TAVRIN_TEST_MAIN(ActivityCollectorBench)
#include "bench_activity_collector.moc"

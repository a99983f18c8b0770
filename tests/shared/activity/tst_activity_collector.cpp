/*
 * Feeds messages from a MIL-STD-1553 bus into an ActivityCollector and checks the counters, the
 * activity classes derived from them and the signals that announce those classes. A collector is
 * first given a device and mode, then a running state; statMessage() counts at once, while
 * evaluateAll() works out the classes and sends the signals. Counter tests compare the text from
 * describe(), and signal tests use QSignalSpy, with a hand-set clock where time matters. Smaller
 * tests call the error filter and a single counter set directly.
 */
#include "shared/activity/collector.h"
#include "shared/activity/filters.h"
#include "tests/shared/activity/activity_probe.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

#include <chrono>
#include <future>

using fixture::command_word;
using fixture::describe;

// Lets a QList of these indices travel through the test table's columns. The macro has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(ActivityCounterSet::Index)

namespace {

// The mode decides how error bits are read: with BC, bit 0x100 condemns the command word; with MT,
// bits 0x001 and 0x002 condemn the first and the second one.
constexpr uint16_t BC = 1;
constexpr uint16_t MT = 4;

// Fields stand in the order statMessage() takes them. The second pair matters in RT to RT formats,
// where command belongs to the receiver and command2 to the transmitter, while status comes from
// the transmitter and status2 from the receiver.
struct Message {
    uint16_t format, errors, command, status, command2, status2;
};

void feed(ActivityCollector& collector, const Message& m)
{
    collector.statMessage(m.format, m.errors, m.command, m.status, m.command2, m.status2);
}

// A valid BC to RT message: terminal 5, receive, subaddress 3.
const Message kValidReceive{1, 0, command_word(5, false, 3, 2), 0x2800, 0, 0};

// The argument is the class's position in the signal: 0 for signals about a whole statistic, 1 for
// the per-index signals, which carry the index first.
QList<ActivityClasses> classes_of(const QSignalSpy& spy, int argument)
{
    QList<ActivityClasses> classes;
    for (const QList<QVariant>& call : spy)
        classes << call.at(argument).value<ActivityClasses>();
    return classes;
}

QList<ActivityClasses> same_class(int count, ActivityClasses activity)
{
    QList<ActivityClasses> classes;
    for (int i = 0; i < count; ++i)
        classes << activity;
    return classes;
}

} // namespace

class ActivityCollectorTest : public QObject {
    Q_OBJECT
private slots:
    void counts_each_message_at_its_scopes_data();
    void counts_each_message_at_its_scopes();
    void command_word_failure_by_mode_data();
    void command_word_failure_by_mode();
    void classes_follow_the_order_of_importance_data();
    void classes_follow_the_order_of_importance();
    void recent_class_fades_once_after_two_seconds();
    void stopped_or_absent_device_shows_off_but_keeps_counting_data();
    void stopped_or_absent_device_shows_off_but_keeps_counting();
    void wrong_state_announces_nothing();
    void unhandled_formats_are_logged_once_each();
    void clear_all_while_running_announces_idle_everywhere();
    void announcement_order_per_index();
    void slots_run_after_the_collector_mutex_is_released();
    void device_and_mode_are_announced();
};

// Each row gives one message and the full text describe() must return. Under bus, the in and out
// sets are numbered by terminal; under a terminal they are numbered by subaddress. Thus a receive
// by terminal 5 at subaddress 3 counts in bus, bus.in5, rt5 and rt5.in3.
void ActivityCollectorTest::counts_each_message_at_its_scopes_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<uint16_t>("format");
    QTest::addColumn<uint16_t>("errors");
    QTest::addColumn<uint16_t>("command");
    QTest::addColumn<uint16_t>("status");
    QTest::addColumn<uint16_t>("command2");
    QTest::addColumn<uint16_t>("status2");
    QTest::addColumn<QString>("counted");

    // Worked out: 5 << 11 is 0x2800, subaddress 3 << 5 is 0x60 and the word count is 2, giving
    // 0x2862. The transmit bit makes the next one 0x2C62.
    const uint16_t rx5_3 = command_word(5, false, 3, 2);
    const uint16_t tx5_3 = command_word(5, true, 3, 2);
    const uint16_t rx2_1 = command_word(2, false, 1, 4);
    const uint16_t tx7_4 = command_word(7, true, 4, 4);
    const uint16_t rx31_1 = command_word(31, false, 1, 4);
    const QString valid_rx = QStringLiteral("bus{n1 ok1 rx1} bus.in5{n1 ok1 rx1} rt5{n1 ok1 rx1} rt5.in3{n1 ok1 rx1}");

    QTest::newRow("BC to RT, valid") << BC << uint16_t(1) << uint16_t(0) << rx5_3 << uint16_t(0x2800) << uint16_t(0)
                                     << uint16_t(0) << valid_rx;
    // 0x2809 is terminal 5 with the busy bit 0x0008 and the flag bit 0x0001. Both are counted
    // beside ok, so a busy answer is still a valid one here.
    QTest::newRow("RT to BC, busy and flags")
        << BC << uint16_t(2) << uint16_t(0) << tx5_3 << uint16_t(0x2809) << uint16_t(0) << uint16_t(0)
        << QStringLiteral("bus{n1 busy1 flags1 ok1 tx1} bus.out5{n1 busy1 flags1 ok1 tx1} "
                          "rt5{n1 busy1 flags1 ok1 tx1} rt5.out3{n1 busy1 flags1 ok1 tx1}");
    // 0x0400 on top of the address 0x2800 is the message error bit. It replaces ok by inv, but the
    // direction is still counted.
    QTest::newRow("message error bit") << BC << uint16_t(1) << uint16_t(0) << rx5_3 << uint16_t(0x2C00)
                                       << uint16_t(0) << uint16_t(0)
                                       << QStringLiteral("bus{n1 inv1 rx1} bus.in5{n1 inv1 rx1} rt5{n1 inv1 rx1} "
                                                         "rt5.in3{n1 inv1 rx1}");
    QTest::newRow("no answer") << BC << uint16_t(1) << uint16_t(0x200) << rx5_3 << uint16_t(0) << uint16_t(0)
                               << uint16_t(0)
                               << QStringLiteral("bus{n1 na1 rx1} bus.in5{n1 na1 rx1} rt5{n1 na1 rx1} rt5.in3{n1 na1 rx1}");
    // The collector does not take this format apart, so the no-answer bit is not counted either.
    QTest::newRow("format 7 counts on the bus only") << BC << uint16_t(7) << uint16_t(0x200) << rx5_3 << uint16_t(0)
                                                     << uint16_t(0) << uint16_t(0) << QStringLiteral("bus{n1}");
    // One message, but two valid sides: ok counts sides and can exceed n. Each terminal gets its
    // own side only, the receiver 2 as rx and the transmitter 7 as tx.
    QTest::newRow("RT to RT, both sides valid")
        << BC << uint16_t(3) << uint16_t(0) << rx2_1 << uint16_t(0x3800) << tx7_4 << uint16_t(0x1000)
        << QStringLiteral("bus{n1 ok2 tx1 rx1} bus.in2{n1 ok1 rx1} bus.out7{n1 ok1 tx1} rt2{n1 ok1 rx1} "
                          "rt2.in1{n1 ok1 rx1} rt7{n1 ok1 tx1} rt7.out4{n1 ok1 tx1}");
    // 0x3C00 is the transmitter's status with the message error bit. The receiver is then not
    // counted at all, although its own status is in order, so neither rt2 nor an rx appears.
    QTest::newRow("RT to RT, transmitter invalid")
        << BC << uint16_t(3) << uint16_t(0) << rx2_1 << uint16_t(0x3C00) << tx7_4 << uint16_t(0x1000)
        << QStringLiteral("bus{n1 inv1 tx1} bus.out7{n1 inv1 tx1} rt7{n1 inv1 tx1} rt7.out4{n1 inv1 tx1}");
    QTest::newRow("RT to RT, transmitter silent")
        << BC << uint16_t(3) << uint16_t(0x200) << rx2_1 << uint16_t(0) << tx7_4 << uint16_t(0)
        << QStringLiteral("bus{n1 na1 tx1} bus.out7{n1 na1 tx1} rt7{n1 na1 tx1} rt7.out4{n1 na1 tx1}");
    // Here the error bit is in the second status, 0x1400, so the receiver turns invalid while the
    // transmitter keeps its ok.
    QTest::newRow("RT to RT, receiver's status judged, flags ignored on second side")
        << BC << uint16_t(3) << uint16_t(0) << rx2_1 << uint16_t(0x3800) << tx7_4 << uint16_t(0x1400)
        << QStringLiteral("bus{n1 inv1 ok1 tx1 rx1} bus.in2{n1 inv1 rx1} bus.out7{n1 ok1 tx1} rt2{n1 inv1 rx1} "
                          "rt2.in1{n1 inv1 rx1} rt7{n1 ok1 tx1} rt7.out4{n1 ok1 tx1}");
    // Address 31 is broadcast and nobody answers for it, so the second status is ignored. 0x440D
    // would otherwise bring a message error, busy and flags.
    QTest::newRow("broadcast RT to RT: receiver at 31 not judged")
        << BC << uint16_t(11) << uint16_t(0) << rx31_1 << uint16_t(0x3800) << tx7_4 << uint16_t(0x440D)
        << QStringLiteral("bus{n1 ok2 tx1 rx1} bus.in31{n1 ok1 rx1} bus.out7{n1 ok1 tx1} rt7{n1 ok1 tx1} "
                          "rt7.out4{n1 ok1 tx1} rt31{n1 ok1 rx1} rt31.in1{n1 ok1 rx1}");
    // Subaddress 31 marks a mode code and the count field holds its number. A terminal answers
    // code 18 with the status of the message before, so the error, busy and flag bits in 0x2D0D
    // say nothing about this one.
    QTest::newRow("mode code 18: status not judged")
        << BC << uint16_t(5) << uint16_t(0) << command_word(5, true, 31, 18) << uint16_t(0x2D0D) << uint16_t(0)
        << uint16_t(0)
        << QStringLiteral("bus{n1 ok1 tx1} bus.out5{n1 ok1 tx1} rt5{n1 ok1 tx1} rt5.out31{n1 ok1 tx1}");
    // The counterpart to code 18: the message error bit in 0x2C00 does count here.
    QTest::newRow("mode code 17: status judged")
        << BC << uint16_t(4) << uint16_t(0) << command_word(5, true, 31, 17) << uint16_t(0x2C00) << uint16_t(0)
        << uint16_t(0)
        << QStringLiteral("bus{n1 inv1 tx1} bus.out5{n1 inv1 tx1} rt5{n1 inv1 tx1} rt5.out31{n1 inv1 tx1}");
    QTest::newRow("broadcast BC to RT: status not judged")
        << BC << uint16_t(9) << uint16_t(0) << command_word(31, false, 2, 3) << uint16_t(0x040D) << uint16_t(0)
        << uint16_t(0)
        << QStringLiteral("bus{n1 ok1 rx1} bus.in31{n1 ok1 rx1} rt31{n1 ok1 rx1} rt31.in2{n1 ok1 rx1}");
    // Subaddress 0 marks a mode code just as 31 does, and the counters are kept under the number
    // that was sent, hence rt31.in0.
    QTest::newRow("broadcast mode command with data")
        << BC << uint16_t(13) << uint16_t(0) << command_word(31, false, 0, 17) << uint16_t(0x0400) << uint16_t(0)
        << uint16_t(0)
        << QStringLiteral("bus{n1 ok1 rx1} bus.in31{n1 ok1 rx1} rt31{n1 ok1 rx1} rt31.in0{n1 ok1 rx1}");
    // With a failed command word the address and direction in it mean nothing, so no terminal and
    // no tx or rx is counted.
    QTest::newRow("BC loopback error: bus invalid only") << BC << uint16_t(1) << uint16_t(0x100) << rx5_3
                                                         << uint16_t(0) << uint16_t(0) << uint16_t(0)
                                                         << QStringLiteral("bus{n1 inv1}");
    QTest::newRow("MT bad first command word") << MT << uint16_t(2) << uint16_t(0x001) << tx5_3 << uint16_t(0)
                                               << uint16_t(0) << uint16_t(0) << QStringLiteral("bus{n1 inv1}");
    // One bad command word is enough to keep the whole message away from both terminals, even
    // though the first word is in order.
    QTest::newRow("MT bad second command word, RT to RT")
        << MT << uint16_t(3) << uint16_t(0x002) << rx2_1 << uint16_t(0) << tx7_4 << uint16_t(0)
        << QStringLiteral("bus{n1 inv1}");
    QTest::newRow("MT second-word flag means nothing for one command word")
        << MT << uint16_t(1) << uint16_t(0x002) << rx5_3 << uint16_t(0x2800) << uint16_t(0) << uint16_t(0) << valid_rx;
    QTest::newRow("BC: loopback error bit means nothing on a monitor")
        << MT << uint16_t(1) << uint16_t(0x100) << rx5_3 << uint16_t(0x2800) << uint16_t(0) << uint16_t(0) << valid_rx;
    // The next row has the same error bits 0x1420. Only the busy bit in the status 0x2808 differs,
    // and it turns invalid into valid and busy, since a busy terminal may leave out its data.
    QTest::newRow("MT busy answer explains short data")
        << MT << uint16_t(1) << uint16_t(0x1420) << rx5_3 << uint16_t(0x2808) << uint16_t(0) << uint16_t(0)
        << QStringLiteral("bus{n1 busy1 ok1 rx1} bus.in5{n1 busy1 ok1 rx1} rt5{n1 busy1 ok1 rx1} "
                          "rt5.in3{n1 busy1 ok1 rx1}");
    QTest::newRow("MT short data without busy is invalid")
        << MT << uint16_t(1) << uint16_t(0x1420) << rx5_3 << uint16_t(0x2800) << uint16_t(0) << uint16_t(0)
        << QStringLiteral("bus{n1 inv1 rx1} bus.in5{n1 inv1 rx1} rt5{n1 inv1 rx1} rt5.in3{n1 inv1 rx1}");
    // In BC mode the same busy status with errors 0x1404 counts as no answer, and the busy bit is
    // not counted.
    QTest::newRow("BC busy answer with word-count error reads as no answer")
        << BC << uint16_t(1) << uint16_t(0x1404) << rx5_3 << uint16_t(0x2808) << uint16_t(0) << uint16_t(0)
        << QStringLiteral("bus{n1 na1 rx1} bus.in5{n1 na1 rx1} rt5{n1 na1 rx1} rt5.in3{n1 na1 rx1}");
}

// No evaluateAll() is needed because the counters change inside statMessage(). describe() names
// every counter that is not zero, so a count in a wrong scope fails the row as surely as a missing
// one.
void ActivityCollectorTest::counts_each_message_at_its_scopes()
{
    QFETCH(uint16_t, mode);
    QFETCH(uint16_t, format);
    QFETCH(uint16_t, errors);
    QFETCH(uint16_t, command);
    QFETCH(uint16_t, status);
    QFETCH(uint16_t, command2);
    QFETCH(uint16_t, status2);
    QFETCH(QString, counted);

    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#2#8"), mode);
    collector.stateChanged(0);
    collector.statMessage(format, errors, command, status, command2, status2);
    QCOMPARE(describe(collector), counted);
}

// The word column is the position of the command word in the message, 0 for the first and 1 for
// the second.
void ActivityCollectorTest::command_word_failure_by_mode_data()
{
    QTest::addColumn<uint16_t>("mode");
    QTest::addColumn<int>("word");
    QTest::addColumn<uint16_t>("errors");
    QTest::addColumn<bool>("failed");

    QTest::newRow("BC loopback") << BC << 0 << uint16_t(0x100) << true;
    // 0xFEFF is every bit except 0x100, so no other bit may condemn the word in this mode.
    QTest::newRow("BC other bits") << BC << 0 << uint16_t(0xFEFF) << false;
    QTest::newRow("MT first word") << MT << 0 << uint16_t(0x001) << true;
    QTest::newRow("MT first word, second's flag") << MT << 0 << uint16_t(0x002) << false;
    QTest::newRow("MT second word") << MT << 1 << uint16_t(0x002) << true;
    QTest::newRow("MT second word, first's flag") << MT << 1 << uint16_t(0x001) << false;
    // In modes other than BC and MT even a full set of error bits leaves the command word
    // accepted.
    QTest::newRow("terminal mode") << uint16_t(2) << 0 << uint16_t(0xFFFF) << false;
    QTest::newRow("no device") << uint16_t(0) << 1 << uint16_t(0xFFFF) << false;
}

void ActivityCollectorTest::command_word_failure_by_mode()
{
    QFETCH(uint16_t, mode);
    QFETCH(int, word);
    QFETCH(uint16_t, errors);
    QFETCH(bool, failed);
    QCOMPARE(commandWordFailed(mode, word, errors), failed);
}

// Together the rows fix the order invalid, no answer, status flags, busy, valid, idle. The
// strongest class that was hit wins, whatever the order of the hits.
void ActivityCollectorTest::classes_follow_the_order_of_importance_data()
{
    QTest::addColumn<QList<ActivityCounterSet::Index>>("hits");
    QTest::addColumn<int>("recent");
    QTest::addColumn<int>("total");

    using I = ActivityCounterSet;
    QTest::newRow("nothing") << QList<I::Index>{} << int(acIdle) << int(acIdle);
    // These counters say how much and which way, not how well it went, so they leave the class
    // idle.
    QTest::newRow("only totals and directions") << QList<I::Index>{I::Total, I::Transmit, I::Receive} << int(acIdle)
                                                << int(acIdle);
    QTest::newRow("invalid over valid") << QList<I::Index>{I::Valid, I::Invalid} << int(acInvalid) << int(acInvalid);
    QTest::newRow("no answer over valid") << QList<I::Index>{I::Valid, I::NoAnswer} << int(acNoAnswer)
                                          << int(acNoAnswer);
    QTest::newRow("invalid over no answer") << QList<I::Index>{I::NoAnswer, I::Invalid} << int(acInvalid)
                                            << int(acInvalid);
    QTest::newRow("flags over busy") << QList<I::Index>{I::Valid, I::Busy, I::StatusFlags} << int(acStatusFlags)
                                     << int(acStatusFlags);
    QTest::newRow("busy over valid") << QList<I::Index>{I::Valid, I::Busy} << int(acBusy) << int(acBusy);
    QTest::newRow("no answer over flags") << QList<I::Index>{I::StatusFlags, I::NoAnswer} << int(acNoAnswer)
                                          << int(acNoAnswer);
}

void ActivityCollectorTest::classes_follow_the_order_of_importance()
{
    QFETCH(QList<ActivityCounterSet::Index>, hits);
    QFETCH(int, recent);
    QFETCH(int, total);
    ActivityCounterSet set;
    for (ActivityCounterSet::Index index : hits)
        set[index].hit(500);
    QCOMPARE(int(set.recentClass(500)), recent);
    QCOMPARE(int(set.totalClass()), total);
    // Three seconds later the total remembers, the recent activity has faded.
    QCOMPARE(int(set.recentClass(503)), int(acIdle));
    QCOMPARE(int(set.totalClass()), total);
}

void ActivityCollectorTest::recent_class_fades_once_after_two_seconds()
{
    // The collector's clock function points into this object, so it has to be declared before the
    // collector and outlive it.
    fixture::ManualClock clock;
    ActivityCollector collector(nullptr, clock.function());
    collector.setDevice(QStringLiteral("PCI#2#8"), BC);
    collector.stateChanged(0);
    ActivityDetailedStat& bus = collector.busStat();
    ActivityDetailedStat& rt5 = collector.rtStat(5);
    QSignalSpy last(&bus, &ActivityDetailedStat::lastActivityChanged);
    QSignalSpy total(&bus, &ActivityDetailedStat::totalActivityChanged);
    QSignalSpy rt5_last_in(&rt5, &ActivityDetailedStat::lastActivityForInRTChanged);
    QSignalSpy rt5_total_in(&rt5, &ActivityDetailedStat::totalActivityForInRTChanged);
    QSignalSpy rt5_last_out(&rt5, &ActivityDetailedStat::lastActivityForOutRTChanged);

    const int64_t start = clock.now;
    feed(collector, kValidReceive);
    collector.evaluateAll();
    QCOMPARE(classes_of(last, 0), QList<ActivityClasses>{acValid});
    QCOMPARE(classes_of(total, 0), QList<ActivityClasses>{acValid});
    QCOMPARE(rt5_last_in.count(), 1);
    // For a terminal's statistic the index is the subaddress, here 3; on the bus statistic it
    // would be terminal 5.
    QCOMPARE(rt5_last_in.at(0).at(0).toInt(), 3);
    QCOMPARE(rt5_total_in.count(), 1);
    QCOMPARE(rt5_last_out.count(), 0); // untouched, idle sets stay quiet

    // Still recent two seconds later; the total is not sent again.
    clock.now = start + 2;
    collector.evaluateAll();
    // The recent class is sent at each evaluation while it lasts, even unchanged, whereas the
    // total is sent when it changes.
    QCOMPARE(classes_of(last, 0), (QList<ActivityClasses>{acValid, acValid}));
    QCOMPARE(total.count(), 1);

    // The first evaluation after more than two seconds sends idle once, then silence.
    clock.now = start + 3;
    collector.evaluateAll();
    clock.now = start + 4;
    collector.evaluateAll();
    collector.evaluateAll();
    // Three evaluations ran after the limit had passed, but they add a single idle.
    QCOMPARE(classes_of(last, 0), (QList<ActivityClasses>{acValid, acValid, acIdle}));
    QCOMPARE(classes_of(rt5_last_in, 1), (QList<ActivityClasses>{acValid, acValid, acIdle}));
    QCOMPARE(total.count(), 1);
    QCOMPARE(rt5_total_in.count(), 1);
    QCOMPARE(bus.totalActivity(), acValid);
    QCOMPARE(bus.lastActivity(), acIdle);
}

void ActivityCollectorTest::stopped_or_absent_device_shows_off_but_keeps_counting_data()
{
    // The numbers are the collector's states: 0 is running, 1 stopped and 2 no device.
    QTest::addColumn<int>("state");
    QTest::newRow("stopped") << 1;
    QTest::newRow("no device") << 2;
}

void ActivityCollectorTest::stopped_or_absent_device_shows_off_but_keeps_counting()
{
    QFETCH(int, state);
    fixture::ManualClock clock;
    ActivityCollector collector(nullptr, clock.function());
    collector.setDevice(QStringLiteral("PCI#2#8"), MT);
    collector.stateChanged(0);
    feed(collector, kValidReceive);
    // Gives the statistics a valid class first, so that the acOff seen below has replaced
    // something.
    collector.evaluateAll();

    ActivityDetailedStat& bus = collector.busStat();
    QSignalSpy last(&bus, &ActivityDetailedStat::lastActivityChanged);
    QSignalSpy total(&bus, &ActivityDetailedStat::totalActivityChanged);
    QSignalSpy total_in(&bus, &ActivityDetailedStat::totalActivityForInRTChanged);
    collector.stateChanged(state);
    QCOMPARE(classes_of(last, 0), QList<ActivityClasses>{acOff});
    QCOMPARE(classes_of(total, 0), QList<ActivityClasses>{acOff});
    // One signal for each of the 32 terminals, including the 31 that had no traffic.
    QCOMPARE(classes_of(total_in, 1), same_class(32, acOff));
    QCOMPARE(bus.lastActivity(), acOff);
    QCOMPARE(bus.totalActivity(), acOff);
    QCOMPARE(bus.lastActivityFor(5, true), acOff);
    QCOMPARE(bus.totalActivityFor(5, true), acOff);
    QCOMPARE(collector.rtStat(5).totalActivity(), acOff);

    // Counting goes on; evaluations still send the computed recent classes, the total off.
    last.clear();
    total.clear();
    total_in.clear();
    feed(collector, kValidReceive);
    collector.evaluateAll();
    QCOMPARE(classes_of(last, 0), QList<ActivityClasses>{acValid});
    QCOMPARE(classes_of(total, 0), QList<ActivityClasses>{acOff});
    QCOMPARE(classes_of(total_in, 1), QList<ActivityClasses>{acValid}); // per-set totals are computed
    // One message from before the state change and one from after it: changing the state neither
    // clears the counters nor stops them.
    QCOMPARE(bus.totalCounters()[ActivityCounterSet::Total].count, uint64_t(2));
}

namespace {
// A Qt message handler is a plain function pointer and cannot capture, so the count lives outside
// the test and is set to zero before use.
int unhandled_warnings = 0;
void count_unhandled(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QLatin1String("not handled class of message")))
        ++unhandled_warnings;
}
} // namespace

void ActivityCollectorTest::unhandled_formats_are_logged_once_each()
{
    // The watcher's loop must not write the log for every such message on the bus.
    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#2#8"), BC);
    unhandled_warnings = 0;
    // The old handler goes back before the first QCOMPARE, because a failed comparison returns
    // from the test at once and would leave this one installed.
    const QtMessageHandler previous = qInstallMessageHandler(count_unhandled);
    for (int i = 0; i < 3; ++i) {
        feed(collector, Message{7, 0, 0, 0, 0, 0});
        feed(collector, Message{10, 0, 0, 0, 0, 0});
        // The largest 16-bit value shows that the once-only rule also holds far beyond the known
        // formats.
        feed(collector, Message{0xFFFF, 0, 0, 0, 0, 0});
    }
    qInstallMessageHandler(previous);
    // Nine messages in three formats give three warnings, yet all nine are still counted on the
    // bus.
    QCOMPARE(unhandled_warnings, 3);
    QCOMPARE(describe(collector), QStringLiteral("bus{n9}"));
}

void ActivityCollectorTest::wrong_state_announces_nothing()
{
    ActivityCollector collector(nullptr);
    QSignalSpy last(&collector.busStat(), &ActivityDetailedStat::lastActivityChanged);
    // 3 and -1 lie just outside the valid states 0 to 2 on either side.
    collector.stateChanged(3);
    collector.stateChanged(-1);
    QCOMPARE(last.count(), 0);
}

void ActivityCollectorTest::clear_all_while_running_announces_idle_everywhere()
{
    fixture::ManualClock clock;
    ActivityCollector collector(nullptr, clock.function());
    collector.setDevice(QStringLiteral("PCI#2#8"), BC);
    collector.stateChanged(0);
    feed(collector, kValidReceive);
    // A second terminal with a different class, so that clearing has more than one kind of
    // activity to wipe out.
    feed(collector, Message{2, 0x200, command_word(9, true, 1, 1), 0, 0, 0});
    collector.evaluateAll();

    QList<QSignalSpy*> spies;
    // Index 0 is the bus and 1 to 32 are terminals 0 to 31. Each statistic adds six spies in a
    // fixed order, on which the check below relies.
    for (int i = 0; i <= ActivityCollector::RT_NUM; ++i) {
        ActivityDetailedStat* stat = i == 0 ? &collector.busStat() : &collector.rtStat(i - 1);
        spies << new QSignalSpy(stat, &ActivityDetailedStat::lastActivityChanged)
              << new QSignalSpy(stat, &ActivityDetailedStat::totalActivityChanged)
              << new QSignalSpy(stat, &ActivityDetailedStat::lastActivityForInRTChanged)
              << new QSignalSpy(stat, &ActivityDetailedStat::totalActivityForInRTChanged)
              << new QSignalSpy(stat, &ActivityDetailedStat::lastActivityForOutRTChanged)
              << new QSignalSpy(stat, &ActivityDetailedStat::totalActivityForOutRTChanged);
    }
    // The spies are made after the evaluation, so they hold only what clearAll() sends.
    collector.clearAll();
    QCOMPARE(describe(collector), QString());
    for (int s = 0; s < spies.size(); ++s) {
        // The first two spies of each six watch whole-statistic signals, the other four per-index
        // ones. Spy 8, for instance, has remainder 2 and is the per-index recent class for
        // terminal 0's receive side.
        const bool per_index = s % 6 >= 2;
        QCOMPARE(spies[s]->count(), per_index ? 32 : 1);
        QCOMPARE(classes_of(*spies[s], per_index ? 1 : 0), same_class(spies[s]->count(), acIdle));
    }
    qDeleteAll(spies);
}

void ActivityCollectorTest::announcement_order_per_index()
{
    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#2#8"), BC);
    ActivityDetailedStat& bus = collector.busStat();
    QStringList order;
    // Builds a slot that notes its name and index. Indices 0 and 1 are enough to show that
    // announce() finishes all four signals of one index before it starts the next, with out ahead
    // of in.
    const auto record = [&](const char* name) {
        return [&order, name](int id, ActivityClasses) {
            if (id < 2)
                order << QStringLiteral("%1%2").arg(QLatin1String(name)).arg(id);
        };
    };
    connect(&bus, &ActivityDetailedStat::lastActivityChanged, [&] { order << QStringLiteral("last"); });
    connect(&bus, &ActivityDetailedStat::totalActivityChanged, [&] { order << QStringLiteral("total"); });
    connect(&bus, &ActivityDetailedStat::lastActivityForOutRTChanged, record("lastOut"));
    connect(&bus, &ActivityDetailedStat::totalActivityForOutRTChanged, record("totalOut"));
    connect(&bus, &ActivityDetailedStat::lastActivityForInRTChanged, record("lastIn"));
    connect(&bus, &ActivityDetailedStat::totalActivityForInRTChanged, record("totalIn"));
    bus.announce();
    QCOMPARE(order, QStringList({"last", "total", "lastOut0", "totalOut0", "lastIn0", "totalIn0", "lastOut1",
                                 "totalOut1", "lastIn1", "totalIn1"}));
}

void ActivityCollectorTest::slots_run_after_the_collector_mutex_is_released()
{
    // A slot that waits for the watcher thread would dead-lock if the evaluation still
    // held the collector mutex while sending its signals.
    ActivityCollector collector(nullptr);
    collector.setDevice(QStringLiteral("PCI#2#8"), BC);
    collector.stateChanged(0);
    feed(collector, kValidReceive);
    bool watcher_got_through = false;
    // Runs inside the signal, on the thread that sends it, and lets a second thread count a
    // message meanwhile. That thread gets through within the five seconds only if the sender no
    // longer holds the mutex.
    const auto feed_from_another_thread = [&] {
        auto counted = std::async(std::launch::async, [&] { feed(collector, kValidReceive); });
        watcher_got_through = counted.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    const auto connection =
        connect(&collector.busStat(), &ActivityDetailedStat::totalActivityChanged, feed_from_another_thread);
    collector.evaluateAll();
    QVERIFY(watcher_got_through);
    // Cleared before each step, so the check also fails if the next call sends no total at all and
    // the slot never runs.
    watcher_got_through = false;
    collector.clearAll();
    QVERIFY(watcher_got_through);
    watcher_got_through = false;
    collector.stateChanged(1);
    QVERIFY(watcher_got_through);
    // The slot refers to local variables that are gone before the collector is destroyed.
    disconnect(connection);
}

void ActivityCollectorTest::device_and_mode_are_announced()
{
    ActivityCollector collector(nullptr);
    QSignalSpy changed(&collector, &ActivityCollector::monitoringDeviceChanged);
    QCOMPARE(collector.deviceId(), QString());
    QCOMPARE(collector.deviceMode(), uint16_t(0));
    collector.setDevice(QStringLiteral("USB#12"), MT);
    QCOMPARE(collector.deviceId(), QStringLiteral("USB#12"));
    QCOMPARE(collector.deviceMode(), MT);
    // Id and mode change together and are announced by one signal.
    QCOMPARE(changed.count(), 1);
    // Every statistic starts without a device.
    QCOMPARE(collector.busStat().state(), 2);
    QCOMPARE(collector.rtStat(31).lastActivity(), acOff);
}

TAVRIN_TEST_MAIN(ActivityCollectorTest)
#include "tst_activity_collector.moc"

/*
 * Feeds messages to a collector and checks what a statistic window makes of them: the lines of its
 * tree, the classes on its indicators, its buttons and its signals. BusWindow supplies the
 * collector and builds the window on first use, so a test can count messages before the window
 * exists. Counts reach the tree by two paths, both used here: evaluateAll updates a window already
 * on screen, while showing the window or choosing another indicator loads the counts afresh. Child
 * widgets are found by object name, so those names have to stay stable.
 */
#include "shared/activity/collector.h"
#include "shared/activity/statwindow.h"
#include "shared/gui/activ_btn.h"
#include "tests/shared/activity/activity_probe.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

using fixture::command_word;

namespace {

constexpr uint16_t BC = 1;

// A collector attached to a running bus controller, and a window on its bus statistic.
struct BusWindow {
    // The device is set before its state is reported. State 0 gives acIdle classes, as the first
    // test sees, while state 2 turns them to acOff in
    // without_device_counts_stay_under_grey_crosses.
    BusWindow()
    {
        collector.setDevice(QStringLiteral("PCI#2#8"), BC);
        collector.stateChanged(0);
    }
    ActivityStatWindow& window()
    {
        // Built on the first call and then kept, so later calls return the same window with its
        // chosen indicator. A test that feeds the collector first gets a window built over
        // existing counts; one that calls window() first sees them arrive.
        if (!window_) {
            window_ = std::make_unique<ActivityStatWindow>(&collector.busStat(), nullptr);
            window_->setTitle(QStringLiteral("Общая активность: "));
        }
        return *window_;
    }
    // findChild gives null for a name it cannot find, so after a child widget is renamed the tests
    // dereference null instead of failing a comparison.
    ActivityButton* total_button() { return window().findChild<ActivityButton*>(QStringLiteral("totalActBtn_")); }
    // n is the terminal number, 0 to 31, used as the plain index in the group. shownId() counts
    // differently: the total is 0 and in_button(5) is 6.
    ActivityButton* in_button(int n) { return group(QStringLiteral("actGroupIn_"))->buttons()[size_t(n)]; }
    ActivityButton* out_button(int n) { return group(QStringLiteral("actGroupOut_"))->buttons()[size_t(n)]; }
    ActivityButtonGroup* group(const QString& name) { return window().findChild<ActivityButtonGroup*>(name); }
    QPushButton* button(const char* name) { return window().findChild<QPushButton*>(QLatin1String(name)); }
    // The tree's texts, depth first.
    QStringList lines()
    {
        // The flat list gives each line a position that tests rely on: 0 is the total, 3 the
        // invalid messages, 5 the valid ones. A line added to the tree or moved in it shifts these
        // indexes.
        QStringList texts;
        QTreeWidget* tree = window().findChild<QTreeWidget*>(QStringLiteral("statTree_"));
        // The type is spelled out because the lambda calls itself through walk; a variable
        // declared with auto could not be used in its own initializer.
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            texts << item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i));
        return texts;
    }

    // Must stay above window_: members are destroyed in reverse order, and the window was given a
    // pointer to this collector's statistic, so it has to go first.
    ActivityCollector collector{nullptr};
    std::unique_ptr<ActivityStatWindow> window_;
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the test
// of the same name. Every test builds its own BusWindow, so no counts carry over between tests or
// rows.
class ActivityStatWindowTest : public QObject {
    Q_OBJECT
private slots:
    void new_window_shows_the_whole_statistic_at_zero();
    void rt_to_rt_exchange_counts_twice_on_the_bus();
    void percentages_round_half_away_from_zero_data();
    void percentages_round_half_away_from_zero();
    void indicators_pick_the_counts_shown();
    void double_click_asks_for_a_terminal_window();
    void buttons_close_clear_and_turn_off();
    void without_device_counts_stay_under_grey_crosses();
    void indicators_follow_the_statistic();
    void counts_beyond_32_bits_are_shown_whole();
};

void ActivityStatWindowTest::new_window_shows_the_whole_statistic_at_zero()
{
    // A title set after construction has to reach both the window caption and the mainIndName_
    // label. With no messages counted, the percentages must come out as 0% although the total they
    // are taken of is zero.
    BusWindow bus;
    ActivityStatWindow& window = bus.window();
    QCOMPARE(window.windowTitle(), QStringLiteral("Общая активность: "));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("mainIndName_"))->text(), QStringLiteral("Общая активность: "));
    QVERIFY(bus.total_button()->isChecked());
    QCOMPARE(window.shownId(), 0);
    QCOMPARE(bus.group(QStringLiteral("actGroupIn_"))->title(), QStringLiteral("Прием"));
    QCOMPARE(bus.group(QStringLiteral("actGroupOut_"))->title(), QStringLiteral("Передача"));
    window.show();
    QCOMPARE(bus.lines(), QStringList({"Всего сообщений: 0", "Передачи: 0, 0%", "Приема: 0, 0%",
                                       "Недостоверные сообщения: 0, 0%", "Отсутствие ответа: 0, 0%",
                                       "Достоверные сообщения: 0, 0%", "АЗ: 0, 0%", "ЗО/НОУ/НА: 0, 0%"}));
    // The announcement at construction showed the running device's idle classes.
    QCOMPARE(bus.total_button()->rimClass(), acIdle);
    QCOMPARE(bus.total_button()->centerClass(), acIdle);
    QCOMPARE(bus.out_button(31)->centerClass(), acIdle);
}

void ActivityStatWindowTest::rt_to_rt_exchange_counts_twice_on_the_bus()
{
    BusWindow bus;
    // Shown while the statistic is still empty, so the counts below can only arrive through the
    // update that evaluateAll sets off.
    bus.window().show();
    // One transfer with two commands: terminal 2 receives at subaddress 1 what terminal 7
    // transmits from subaddress 4. The transmitter's status comes first, 0x3800 being 7 << 11,
    // then the receiver's, 0x1000 being 2 << 11. It is one message with two valid answers, so the
    // valid line reads 2 of 1, or 200%.
    bus.collector.statMessage(3, 0, command_word(2, false, 1, 4), 0x3800, command_word(7, true, 4, 4), 0x1000);
    bus.collector.evaluateAll(); // the total class is signalled: the counts follow
    QCOMPARE(bus.lines(), QStringList({"Всего сообщений: 1", "Передачи: 1, 100%", "Приема: 1, 100%",
                                       "Недостоверные сообщения: 0, 0%", "Отсутствие ответа: 0, 0%",
                                       "Достоверные сообщения: 2, 200%", "АЗ: 0, 0%", "ЗО/НОУ/НА: 0, 0%"}));
}

void ActivityStatWindowTest::percentages_round_half_away_from_zero_data()
{
    QTest::addColumn<int>("invalid");
    QTest::addColumn<int>("valid");
    QTest::addColumn<QString>("invalidLine");
    QTest::addColumn<QString>("validLine");
    QTest::newRow("1 and 2 of 3") << 1 << 2 << QStringLiteral("Недостоверные сообщения: 1, 33%")
                                  << QStringLiteral("Достоверные сообщения: 2, 67%");
    // Both shares end in a half: 12.5 becomes 13 and 87.5 becomes 88, so the two lines add up to
    // 101%. Rounding halves to even would give 12 and fail.
    QTest::newRow("1 and 7 of 8") << 1 << 7 << QStringLiteral("Недостоверные сообщения: 1, 13%")
                                  << QStringLiteral("Достоверные сообщения: 7, 88%");
    // 0.5% is lifted to 1% and 99.5% to 100%; a truncating division would show 0% and 99%.
    QTest::newRow("1 of 200") << 1 << 199 << QStringLiteral("Недостоверные сообщения: 1, 1%")
                              << QStringLiteral("Достоверные сообщения: 199, 100%");
}

void ActivityStatWindowTest::percentages_round_half_away_from_zero()
{
    QFETCH(int, invalid);
    QFETCH(int, valid);
    QFETCH(QString, invalidLine);
    QFETCH(QString, validLine);
    BusWindow bus;
    const uint16_t receive = command_word(5, false, 3, 2);
    // 0x2800 is 5 << 11, the address of terminal 5; 0x2C00 is the same word with bit 10 set, which
    // moves the message from the valid line to the invalid one.
    for (int i = 0; i < invalid; ++i)
        bus.collector.statMessage(1, 0, receive, 0x2C00, 0, 0);
    for (int i = 0; i < valid; ++i)
        bus.collector.statMessage(1, 0, receive, 0x2800, 0, 0);
    bus.window().show();
    QCOMPARE(bus.lines().at(3), invalidLine);
    QCOMPARE(bus.lines().at(5), validLine);
}

void ActivityStatWindowTest::indicators_pick_the_counts_shown()
{
    BusWindow bus;
    // Four messages that differ in terminal, direction and outcome: terminal 5 receives once with
    // an answer and once without, then transmits with 0x2808, and terminal 6 transmits once. Each
    // indicator chosen below must pick out only its own share.
    bus.collector.statMessage(1, 0, command_word(5, false, 3, 2), 0x2800, 0, 0);
    bus.collector.statMessage(1, 0x200, command_word(5, false, 3, 2), 0, 0, 0);
    bus.collector.statMessage(2, 0, command_word(5, true, 1, 2), 0x2808, 0, 0);
    bus.collector.statMessage(2, 0, command_word(6, true, 1, 2), 0x3000, 0, 0);
    bus.window().show();
    QCOMPARE(bus.lines().first(), QStringLiteral("Всего сообщений: 4"));

    // The receive indicator of terminal 5 covers the first two messages, one valid and one
    // unanswered, hence 50% each. Percentages are taken of the chosen indicator's total, not of
    // the four on the bus.
    QTest::mouseClick(bus.in_button(5), Qt::LeftButton);
    QCOMPARE(bus.window().shownId(), 6);
    QVERIFY(!bus.total_button()->isChecked());
    QCOMPARE(bus.lines(), QStringList({"Всего сообщений: 2", "Передачи: 0, 0%", "Приема: 2, 100%",
                                       "Недостоверные сообщения: 0, 0%", "Отсутствие ответа: 1, 50%",
                                       "Достоверные сообщения: 1, 50%", "АЗ: 0, 0%", "ЗО/НОУ/НА: 0, 0%"}));

    // The transmit indicators follow the 32 receive ones, so terminal 5 has id 33 + 5 = 38. Its
    // single message counts as valid and as busy at once, and both lines show 100%.
    QTest::mouseClick(bus.out_button(5), Qt::LeftButton);
    QCOMPARE(bus.window().shownId(), 38);
    QVERIFY(!bus.in_button(5)->isChecked());
    QCOMPARE(bus.lines(), QStringList({"Всего сообщений: 1", "Передачи: 1, 100%", "Приема: 0, 0%",
                                       "Недостоверные сообщения: 0, 0%", "Отсутствие ответа: 0, 0%",
                                       "Достоверные сообщения: 1, 100%", "АЗ: 1, 100%", "ЗО/НОУ/НА: 0, 0%"}));

    // The choice survives hiding; showing again refreshes it.
    bus.window().hide();
    // Subaddress 9 instead of 1, but the bus statistic groups by terminal, so this adds to the
    // same indicator: 1 + 1 = 2. No evaluateAll runs here, so the new count has to be read when
    // the window is shown.
    bus.collector.statMessage(2, 0, command_word(5, true, 9, 2), 0x2800, 0, 0);
    bus.window().show();
    QCOMPARE(bus.lines().first(), QStringLiteral("Всего сообщений: 2"));
}

void ActivityStatWindowTest::double_click_asks_for_a_terminal_window()
{
    BusWindow bus;
    QSignalSpy details(&bus.window(), &ActivityStatWindow::showDetailsForRT);
    QTest::mouseDClick(bus.total_button(), Qt::LeftButton);
    QCOMPARE(details.count(), 0);
    // The signal carries the terminal number, not the indicator id, and both directions of a
    // terminal give the same number. The total indicator stands for no single terminal and stays
    // silent.
    QTest::mouseDClick(bus.out_button(7), Qt::LeftButton);
    QTest::mouseDClick(bus.in_button(0), Qt::LeftButton);
    QTest::mouseDClick(bus.in_button(31), Qt::LeftButton);
    QTest::mouseDClick(bus.out_button(0), Qt::LeftButton);
    QList<int> terminals;
    for (const QList<QVariant>& call : details)
        terminals << call.at(0).toInt();
    QCOMPARE(terminals, QList<int>({7, 0, 31, 0}));
}

void ActivityStatWindowTest::buttons_close_clear_and_turn_off()
{
    BusWindow bus;
    ActivityStatWindow& window = bus.window();
    QCOMPARE(bus.button("clearStatBtn_")->text(), QStringLiteral("Сброс статистики"));
    QCOMPARE(bus.button("turnOffBtn_")->text(), QStringLiteral("Выключить мониторинг"));
    QCOMPARE(bus.button("closeBtn_")->text(), QStringLiteral("Закрыть"));
    QSignalSpy cleared(&window, &ActivityStatWindow::clickClearStat);
    QSignalSpy turned_off(&window, &ActivityStatWindow::unregistierCurrent);
    QSignalSpy checked(&window, &ActivityStatWindow::deviceWasChecked);
    window.show();
    QTest::mouseClick(bus.button("clearStatBtn_"), Qt::LeftButton);
    QTest::mouseClick(bus.button("turnOffBtn_"), Qt::LeftButton);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(turned_off.count(), 1);
    // Clearing and turning off are only announced by signals; the window itself stays open.
    QVERIFY(window.isVisible());
    // Closing must hide the window without deleting it: the fixture still owns it, and the next
    // line reads it through the reference.
    QTest::mouseClick(bus.button("closeBtn_"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(checked.count(), 0);
}

void ActivityStatWindowTest::without_device_counts_stay_under_grey_crosses()
{
    BusWindow bus;
    bus.collector.statMessage(1, 0, command_word(5, false, 3, 2), 0x2800, 0, 0);
    bus.collector.evaluateAll();
    bus.window().show();
    QCOMPARE(bus.total_button()->centerClass(), acValid);
    QCOMPARE(bus.in_button(5)->rimClass(), acValid);

    // The state change alone must turn both classes off, with no evaluateAll after it. The counts
    // stay as they were, so the last figures can still be read without a device.
    bus.collector.stateChanged(2);
    QCOMPARE(bus.total_button()->centerClass(), acOff);
    QCOMPARE(bus.total_button()->rimClass(), acOff);
    QCOMPARE(bus.in_button(5)->centerClass(), acOff);
    QCOMPARE(bus.in_button(5)->rimClass(), acOff);
    QCOMPARE(bus.lines().first(), QStringLiteral("Всего сообщений: 1"));
    QCOMPARE(bus.lines().at(5), QStringLiteral("Достоверные сообщения: 1, 100%"));
}

void ActivityStatWindowTest::indicators_follow_the_statistic()
{
    // A terminal window: its groups are the terminal's subaddresses.
    BusWindow bus;
    ActivityStatWindow window(&bus.collector.rtStat(5), nullptr);
    auto* in = window.findChild<ActivityButtonGroup*>(QStringLiteral("actGroupIn_"));
    auto* out = window.findChild<ActivityButtonGroup*>(QStringLiteral("actGroupOut_"));
    auto* total = window.findChild<ActivityButton*>(QStringLiteral("totalActBtn_"));
    // The window already exists, so the classes must reach it through the statistic's signals.
    // Receive subaddress 3 gets an unanswered message, transmit subaddress 9 one whose status,
    // 0x2801, has bit 0 set.
    bus.collector.statMessage(1, 0x200, command_word(5, false, 3, 2), 0, 0, 0);
    bus.collector.statMessage(2, 0, command_word(5, true, 9, 2), 0x2801, 0, 0);
    bus.collector.evaluateAll();
    QCOMPARE(in->buttons()[3]->rimClass(), acNoAnswer);
    QCOMPARE(in->buttons()[3]->centerClass(), acNoAnswer);
    QCOMPARE(out->buttons()[9]->rimClass(), acStatusFlags);
    QCOMPARE(out->buttons()[9]->centerClass(), acStatusFlags);
    // Subaddress 9 was used for transmitting only, so its receive indicator stays idle: the two
    // directions are kept apart.
    QCOMPARE(in->buttons()[9]->rimClass(), acIdle);
    // The unanswered message came first, yet the total shows it in rim and centre, so the later
    // status flags do not displace it.
    QCOMPARE(total->rimClass(), acNoAnswer);
    QCOMPARE(total->centerClass(), acNoAnswer);
}

void ActivityStatWindowTest::counts_beyond_32_bits_are_shown_whole()
{
    // Days of bus traffic: the counts must not wrap at 2^32.
    BusWindow bus;
    bus.collector.statMessage(1, 0, command_word(5, false, 3, 2), 0x2800, 0, 0);
    {
        // The counters are written directly under the statistic's mutex, which is released at the
        // end of the block. The reference to the set is used only while the lock is held.
        std::lock_guard<std::recursive_mutex> lock(*bus.collector.busStat().mutex());
        ActivityCounterSet& total = bus.collector.busStat().totalSet();
        total[ActivityCounterSet::Total].count = 6000000000ULL;
        total[ActivityCounterSet::Valid].count = 4500000000ULL;
    }
    bus.window().show();
    // Cut to 32 bits, 6000000000 would read 1705032704 and 4500000000 would read 205032704, and
    // the share would come out as 12% instead of 75%.
    QCOMPARE(bus.lines().first(), QStringLiteral("Всего сообщений: 6000000000"));
    QCOMPARE(bus.lines().at(5), QStringLiteral("Достоверные сообщения: 4500000000, 75%"));
}

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included after it.
TAVRIN_TEST_MAIN(ActivityStatWindowTest)
#include "tst_activity_statwindow.moc"

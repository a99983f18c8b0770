/*
 * Checks two widgets through real mouse events and signal spies. The first tests cover the bottom
 * panel: its mode setter, its power label and the buttons whose commands leave it as signals. The
 * rest cover a table of 32 numbered buttons, with its layout, its two strategies for checking a
 * button by clicks, and the difference between states set by the program and by the user. Every
 * test creates its own widget, so click counts and states never carry over.
 */
#include "shared/gui/dev_win_bottom_panel.h"
#include "shared/gui/sel_num_table.h"
#include "tests/support/test_main.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {

using Clicks = QList<QPair<int, bool>>;

// Turns the recorded clicked(int, bool) calls into pairs of id and state, so a whole script of
// clicks can be compared in one go, order included.
Clicks clicks_of(const QSignalSpy& spy)
{
    Clicks list;
    for (const QList<QVariant>& call : spy)
        list << qMakePair(call.at(0).toInt(), call.at(1).toBool());
    return list;
}

void click(SelNumTable& table, int id)
{
    // Goes through the mouse events of the button itself, so a test click takes the same path as
    // one by the user, unlike setCheckedStates.
    QTest::mouseClick(table.button(id), Qt::LeftButton);
}

} // namespace

class BottomPanelTest : public QObject {
    Q_OBJECT
private slots:
    void mode_setter_emits_once_per_change();
    void power_label_shows_the_source();
    void buttons_give_their_commands_on_release_data();
    void buttons_give_their_commands_on_release();
    void a_press_dragged_off_the_button_still_gives_the_command();
    void window_enables_the_buttons();

    void table_numbers_its_buttons_four_to_a_row();
    void one_click_strategy_toggles();
    void two_click_strategy_script();
    void set_checked_states_is_silent();
    void table_colours_and_focuses_a_button();
};

void BottomPanelTest::mode_setter_emits_once_per_change()
{
    DevWinBottomPanel panel;
    // The brief mode is there from the start, before the spy is attached, so only later changes
    // are counted.
    QCOMPARE(panel.mode(), DevWinBottomPanel::stBRIEF);
    auto* level = panel.findChild<QComboBox*>(QStringLiteral("cbChangeUserLevel_"));
    QCOMPARE(level->itemText(0), QStringLiteral("Кратко"));
    QCOMPARE(level->itemText(1), QStringLiteral("Детально"));
    QSignalSpy changed(&panel, &DevWinBottomPanel::modeChanged);
    // The setter must move the combo box along and still emit once; a second signal caused by the
    // box changing its own index would fail here.
    panel.setMode(DevWinBottomPanel::stDETAILED);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<DevWinBottomPanel::Mode>(), DevWinBottomPanel::stDETAILED);
    QCOMPARE(level->currentText(), QStringLiteral("Детально"));
    // Setting the mode already in force emits nothing.
    panel.setMode(DevWinBottomPanel::stDETAILED);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(panel.mode(), DevWinBottomPanel::stDETAILED);
}

void BottomPanelTest::power_label_shows_the_source()
{
    DevWinBottomPanel panel;
    // isVisible() is false for any child of a hidden window, so the visibility checks below need
    // the panel on screen.
    panel.show();
    auto* power = panel.findChild<QLabel*>(QStringLiteral("lbPower"));
    auto* title = panel.findChild<QLabel*>(QStringLiteral("lbPowerTitle"));
    QCOMPARE(title->text(), QStringLiteral("Питание: "));
    QCOMPARE(power->text(), QStringLiteral("ВНУТР"));
    QVERIFY(power->font().bold());
    // true stands for the external supply, false for the internal one, which is also what a new
    // panel shows.
    panel.setPower(true);
    QCOMPARE(power->text(), QStringLiteral("ВНЕШН"));
    panel.setPower(false);
    QCOMPARE(power->text(), QStringLiteral("ВНУТР"));
    // The title goes with the value, so hiding the power leaves no lone caption behind.
    panel.setPowerVisible(false);
    QVERIFY(!power->isVisible());
    QVERIFY(!title->isVisible());
    panel.setPowerVisible(true);
    QVERIFY(power->isVisible());
}

void BottomPanelTest::buttons_give_their_commands_on_release_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signal");
    QTest::newRow("import") << QStringLiteral("import_") << QStringLiteral("Импорт") << QStringLiteral("import");
    // The signal column must match the keys of the map in the test. It reads Export with a capital
    // because export is a C++ keyword and cannot name a signal.
    QTest::newRow("export") << QStringLiteral("export_") << QStringLiteral("Экспорт") << QStringLiteral("Export");
    QTest::newRow("switch off") << QStringLiteral("switchOffBtn_") << QStringLiteral("Отключить устройство")
                                << QStringLiteral("switchOff");
    QTest::newRow("close") << QStringLiteral("closeWinBtn_") << QStringLiteral("Закрыть окно")
                           << QStringLiteral("closeWin");
}

void BottomPanelTest::buttons_give_their_commands_on_release()
{
    QFETCH(QString, button);
    QFETCH(QString, signal);
    DevWinBottomPanel panel;
    panel.show();
    auto* pushed = panel.findChild<QPushButton*>(button);
    QVERIFY(pushed);
    // QTEST fetches the text column of the current row itself, which is why it has no QFETCH
    // above.
    QTEST(pushed->text(), "text");
    QSignalSpy import(&panel, &DevWinBottomPanel::import);
    QSignalSpy exported(&panel, &DevWinBottomPanel::Export);
    QSignalSpy off(&panel, &DevWinBottomPanel::switchOff);
    QSignalSpy close(&panel, &DevWinBottomPanel::closeWin);
    QTest::mouseClick(pushed, Qt::LeftButton);
    // All four signals are counted, not just the expected one, so a button wired to a second
    // command fails too. For the import row the counts must be import 1 and the other three 0.
    const QMap<QString, int> counts{{QStringLiteral("import"), int(import.count())},
                                    {QStringLiteral("Export"), int(exported.count())},
                                    {QStringLiteral("switchOff"), int(off.count())},
                                    {QStringLiteral("closeWin"), int(close.count())}};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        QCOMPARE(it.value(), it.key() == signal ? 1 : 0);
}

void BottomPanelTest::a_press_dragged_off_the_button_still_gives_the_command()
{
    DevWinBottomPanel panel;
    panel.show();
    auto* close = panel.findChild<QPushButton*>(QStringLiteral("closeWinBtn_"));
    QSignalSpy closed(&panel, &DevWinBottomPanel::closeWin);
    QSignalSpy clicked(close, &QPushButton::clicked);
    QTest::mousePress(close, Qt::LeftButton);
    // 40 pixels beyond the right edge at half height, so both the move and the release happen
    // outside the button.
    const QPoint outside(close->width() + 40, close->height() / 2);
    // The move says that the left button is held down; QAbstractButton ignores moves without it
    // and would not notice that the pointer has left.
    QMouseEvent move(QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(close, &move);
    QTest::mouseRelease(close, Qt::LeftButton, Qt::NoModifier, outside);
    // Qt gives no clicked for a release outside the button, so the command cannot be tied to that
    // signal. It must still come exactly once over the move and the release together.
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(closed.count(), 1);
}

void BottomPanelTest::window_enables_the_buttons()
{
    DevWinBottomPanel panel;
    panel.setImportEnabled(false);
    panel.setExportEnabled(false);
    panel.setSwitchOffEnabled(false);
    QVERIFY(!panel.findChild<QPushButton*>(QStringLiteral("import_"))->isEnabled());
    QVERIFY(!panel.findChild<QPushButton*>(QStringLiteral("export_"))->isEnabled());
    QVERIFY(!panel.findChild<QPushButton*>(QStringLiteral("switchOffBtn_"))->isEnabled());
    // The close button stays usable while the other three are disabled.
    QVERIFY(panel.findChild<QPushButton*>(QStringLiteral("closeWinBtn_"))->isEnabled());
    panel.setExportEnabled(true);
    QVERIFY(panel.findChild<QPushButton*>(QStringLiteral("export_"))->isEnabled());
}

void BottomPanelTest::table_numbers_its_buttons_four_to_a_row()
{
    SelNumTable table;
    QCOMPARE(table.count(), 32);
    auto* grid = qobject_cast<QGridLayout*>(table.layout());
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 8);
    QCOMPARE(grid->columnCount(), 4);
    for (int id = 0; id < 32; ++id) {
        QCOMPARE(table.button(id)->text(), QStringLiteral("%1").arg(id, 2, 10, QLatin1Char('0')));
        // The id alone fixes the place: 13 is in row 13 / 4 = 3 and column 13 % 4 = 1. The number
        // is the button's own text, padded to two digits.
        QCOMPARE(grid->itemAtPosition(id / 4, id % 4)->widget(), table.button(id));
        QVERIFY(table.button(id)->isCheckable());
    }
    QCOMPARE(table.checkedStrategy(), SelNumBtn::enSetCheckedOneClick);
}

void BottomPanelTest::one_click_strategy_toggles()
{
    SelNumTable table;
    QSignalSpy selected(&table, &SelNumTable::selected);
    QSignalSpy clicked(&table, QOverload<int, bool>::of(&SelNumTable::clicked));
    const bool none[32] = {};
    // Only the first entry gets a value here, so checkedStates has to write all 32 before the loop
    // reads them.
    bool states[32];
    states[0] = false;
    table.setCheckedStates(none);
    click(table, 4);
    click(table, 4);
    click(table, 30);
    // The parentheses keep the commas inside the braces from splitting the arguments of the
    // QCOMPARE macro. Button 4 is checked and unchecked again, which leaves 30 as the only one
    // checked at the end.
    QCOMPARE(clicks_of(clicked), (Clicks{{4, true}, {4, false}, {30, true}}));
    // selected comes with every click, also with the one that unchecks.
    QCOMPARE(selected.count(), 3);
    QCOMPARE(selected.at(2).at(0).toInt(), 30);
    table.checkedStates(states);
    for (int i = 0; i < 32; ++i)
        QCOMPARE(states[i], i == 30);
}

void BottomPanelTest::two_click_strategy_script()
{
    SelNumTable table;
    table.setCheckedStrategy(SelNumBtn::enSetCheckedTwoClicks);
    QCOMPARE(table.checkedStrategy(), SelNumBtn::enSetCheckedTwoClicks);
    QSignalSpy selected(&table, &SelNumTable::selected);
    QSignalSpy clicked(&table, QOverload<int, bool>::of(&SelNumTable::clicked));

    click(table, 7); // unchecked: the first click checks
    click(table, 7); // just checked by the user: the next click unchecks
    QCOMPARE(clicks_of(clicked), (Clicks{{7, true}, {7, false}}));

    bool states[32] = {};
    states[9] = true;
    // Sets the states of the whole table at once: 9 becomes checked and the rest unchecked.
    table.setCheckedStates(states);
    // Only clicked is emptied between the parts of the script; selected goes on counting to the
    // end.
    clicked.clear();
    click(table, 9); // checked by the program: the first click only counts
    click(table, 9);
    QCOMPARE(clicks_of(clicked), (Clicks{{9, true}, {9, false}}));

    // The last click left 9 unchecked. Setting the states checks it again and must also restart
    // its count, or the next click would not be taken as the first.
    table.setCheckedStates(states);
    clicked.clear();
    click(table, 9);
    click(table, 3); // another button in between restarts the count of 9
    click(table, 9);
    click(table, 9);
    // The third click is on 9 again but reports true, because the click on 3 made it a first click
    // once more; only the fourth, directly after it, unchecks.
    QCOMPARE(clicks_of(clicked), (Clicks{{9, true}, {3, true}, {9, true}, {9, false}}));
    // 2 + 2 + 4 clicks over the three parts, each reported once whether or not it changed a state.
    QCOMPARE(selected.count(), 8);
}

void BottomPanelTest::set_checked_states_is_silent()
{
    SelNumTable table;
    QSignalSpy selected(&table, &SelNumTable::selected);
    QSignalSpy clicked(&table, QOverload<int, bool>::of(&SelNumTable::clicked));
    bool states[32];
    // Every third button from 0 to 30 is checked, a pattern that would not survive a shift or an
    // inversion on the way in and back.
    for (int i = 0; i < 32; ++i)
        states[i] = i % 3 == 0;
    table.setCheckedStates(states);
    bool back[32];
    table.checkedStates(back);
    for (int i = 0; i < 32; ++i)
        QCOMPARE(back[i], states[i]);
    // States set by the program must not look like clicks, or a window that loads its settings
    // would react to its own update.
    QCOMPARE(selected.count(), 0);
    QCOMPARE(clicked.count(), 0);
}

void BottomPanelTest::table_colours_and_focuses_a_button()
{
    SelNumTable table;
    table.show();
    // hasFocus() is true only inside the active window, so the table has to be shown and activated
    // before the focus is checked.
    QApplication::setActiveWindow(&table);
    QVERIFY(QTest::qWaitForWindowActive(&table));
    table.setButtonColor(5, Qt::yellow);
    QCOMPARE(table.button(5)->palette().color(table.button(5)->backgroundRole()), QColor(Qt::yellow));
    // The neighbour keeps its own colour, so the change is limited to one button's palette.
    QVERIFY(table.button(6)->palette().color(table.button(6)->backgroundRole()) != QColor(Qt::yellow));
    table.setButtonFocus(12);
    QVERIFY(table.button(12)->hasFocus());
}

TAVRIN_TEST_MAIN(BottomPanelTest)
#include "tst_bottom_panel.moc"

/*
 * Drives the number pad, the five-bit edit that opens it and the selection panel with simulated
 * clicks and keys, then checks values, layout and signals. ask_number blocks until its popup
 * closes, so tests that need the live pad act on it from a timer firing inside that loop. Edit
 * tests that care how the pad was asked, or what it answered, put a recorder in its place, so
 * nothing blocks. The panel gets its events directly, and signal spies show what it reported.
 * Expected numbers come mostly from data tables, one row per case.
 */
#include "shared/gui/cw_num_pad.h"
#include "shared/gui/num5bit_edit.h"
#include "shared/gui/num_select_panel.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <functional>

using mko::gui::CWNumPad;

namespace {

// Runs ask_number and, once its pad is up, hands the pad to `act` from a timer, as the
// user's clicks would come while the pad's own loop runs.
int ask_and_act(int mode, int current, std::function<void(CWNumPad&)> act, const QPoint& where = {100, 100})
{
    // The timer and the lambda's reference captures live on this stack frame. That holds because
    // ask_number returns only after the pad's loop ends, so no tick can come after they are gone.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* pad = qobject_cast<CWNumPad*>(QApplication::activePopupWidget())) {
            // Stopped before acting, because `act` may run a loop of its own. A timer still
            // ticking there would call `act` again on whatever popup is active then.
            poll.stop();
            // `act` may delete the pad, directly or with its parent, so the check afterwards needs
            // a pointer that turns null by itself. A failed QCOMPARE inside `act` returns from
            // that lambda alone, not from the test, and can leave the pad open.
            QPointer<CWNumPad> watch(pad);
            act(*pad);
            if (watch && watch->isVisible()) // a failed check left it open: end its loop
                watch->hide();
        }
    });
    // Must start before ask_number, which does not return while the pad is up. Ticks that find no
    // active popup pad do nothing, and the polling goes on.
    poll.start();
    return CWNumPad::ask_number(where, mode, current);
}

// The pad's child buttons that cover a point.
int buttons_at(const CWNumPad& pad, const QPoint& point)
{
    // The point is compared with each button's geometry, so it must be in the coordinates of the
    // buttons' parent. A result of 0 proves an empty cell, and 1 also proves that no two buttons
    // overlap there.
    int count = 0;
    for (const QToolButton* button : pad.findChildren<QToolButton*>())
        if (button->geometry().contains(point))
            ++count;
    return count;
}

// A replaced pad: remembers how it was asked and answers with `answer`.
struct AskedPad {
    // The -100 values match no mode or number used in these tests, so a field that was never
    // recorded fails its comparison instead of passing by chance.
    int calls = 0;
    int mode = -100;
    int current = -100;
    QPoint where;
    int answer = -1;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without the suffix, which then runs once for each row, so the two names must stay
// in step.
class NumPadTest : public QObject {
    Q_OBJECT
private slots:
    void pad_offers_the_numbers_of_its_mode_data();
    void pad_offers_the_numbers_of_its_mode();
    void mode_0_leaves_the_cell_of_31_empty_and_returns_the_pick();
    void mode_5_puts_32_alone_on_a_tenth_row();
    void others_button_returns_minus_two();
    void closing_the_pad_returns_minus_one_data();
    void closing_the_pad_returns_minus_one();
    void pad_destroyed_during_its_loop_returns_minus_one_data();
    void pad_destroyed_during_its_loop_returns_minus_one();
    void asking_again_during_the_loop_is_safe();
    void display_mode_follows_the_range_data();
    void display_mode_follows_the_range();

    void edit_asks_the_pad_for_its_range_data();
    void edit_asks_the_pad_for_its_range();
    void edit_opens_the_pad_only_on_shift_or_control_down_data();
    void edit_opens_the_pad_only_on_shift_or_control_down();
    void edit_takes_the_pick_into_its_range_data();
    void edit_takes_the_pick_into_its_range();
    void edit_keeps_its_value_when_the_pad_gives_nothing_data();
    void edit_keeps_its_value_when_the_pad_gives_nothing();
    void edit_destroyed_while_its_pad_is_open();
    void typed_number_goes_through_the_range_data();
    void typed_number_goes_through_the_range();
    void arrow_keys_step_and_always_signal_data();
    void arrow_keys_step_and_always_signal();
    void setters_clamp_or_wrap_silently_data();
    void setters_clamp_or_wrap_silently();
    void panel_rows_wrap_within_their_column_data();
    void panel_rows_wrap_within_their_column();
    void panel_shows_only_its_range();
    void panel_picks_by_mouse();
};

void NumPadTest::pad_offers_the_numbers_of_its_mode_data()
{
    // In these rows an odd mode starts at 1, and the two with the others button are 8 above a
    // plain one: 12 is 4 + 8, 9 is 1 + 8. Offering 32 costs one more row of 18 pixels, 180 against
    // 162.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("others");
    QTest::addColumn<QSize>("size");
    QTest::newRow("0") << 0 << 0 << 30 << false << QSize(94, 162);
    QTest::newRow("2") << 2 << 0 << 31 << false << QSize(94, 162);
    QTest::newRow("5") << 5 << 1 << 32 << false << QSize(94, 180);
    QTest::newRow("6 is 31 too") << 6 << 0 << 31 << false << QSize(94, 162);
    QTest::newRow("12") << 12 << 0 << 32 << true << QSize(94, 180);
    QTest::newRow("9") << 9 << 1 << 30 << true << QSize(94, 162);
}

void NumPadTest::pad_offers_the_numbers_of_its_mode()
{
    QFETCH(int, mode);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, others);
    // The pad is built directly and never shown, so no loop runs. The current number 3 lies in the
    // range of each row, so exactly one button has to be checked.
    CWNumPad pad(nullptr, mode, 3);
    QCOMPARE(pad.firstNumber(), first);
    QCOMPARE(pad.lastNumber(), last);
    QCOMPARE(pad.hasOthers(), others);
    QTEST(pad.size(), "size");
    QCOMPARE(pad.cancelButton()->text(), QStringLiteral("Отмена"));
    // Asking for a number just outside the range must give null, not a neighbouring or hidden
    // button.
    QCOMPARE(pad.numberButton(first - 1), nullptr);
    QCOMPARE(pad.numberButton(last + 1), nullptr);
    for (int n = first; n <= last; ++n) {
        QToolButton* button = pad.numberButton(n);
        QVERIFY(button);
        QCOMPARE(button->text(), QString::number(n));
        QCOMPARE(button->isChecked(), n == 3); // the current number shows pressed
    }
    // The numbers make last - first + 1 buttons and cancel adds one. Mode 12 gives 33 numbers,
    // cancel and others: 32 - 0 + 2 + 1 = 35. A stray button would break the sum even if the
    // lookups above pass.
    QCOMPARE(pad.findChildren<QToolButton*>().size(), last - first + 2 + (others ? 1 : 0));
    if (others)
        QCOMPARE(pad.othersButton()->text(), QStringLiteral("Другие"));
}

void NumPadTest::mode_0_leaves_the_cell_of_31_empty_and_returns_the_pick()
{
    // Proves that the checks inside the lambda were reached, since a result alone would not show
    // it.
    bool looked = false;
    const int result = ask_and_act(0, 5, [&](CWNumPad& pad) {
        looked = true;
        QCOMPARE(pad.lastNumber(), 30);
        QVERIFY(pad.numberButton(5)->isChecked());
        // 30 ends the eighth row in column 2; column 3 of that row stays empty.
        const QRect thirty = pad.numberButton(30)->geometry();
        // Numbers stand four to a row, with the column being n % 4: 27 is 6 * 4 + 3 and 30 is 7 *
        // 4 + 2. Taking x from 27 and y from 30 therefore hits the cell where 31 would be.
        const QRect twentyseven = pad.numberButton(27)->geometry(); // column 3 of the row above
        QCOMPARE(thirty.top(), pad.numberButton(28)->geometry().top());
        QVERIFY(thirty.left() > pad.numberButton(29)->geometry().left());
        // The probe on 27 itself must find one button. Without this control, a wrong coordinate
        // could make the zero on the next line pass for nothing.
        QCOMPARE(buttons_at(pad, QPoint(twentyseven.center().x(), twentyseven.center().y())), 1);
        QCOMPARE(buttons_at(pad, QPoint(twentyseven.center().x(), thirty.center().y())), 0);
        // Rows and columns share the spare pixels: cells differ by one pixel at most.
        QVERIFY(qAbs(pad.numberButton(0)->width() - pad.numberButton(3)->width()) <= 1);
        QVERIFY(qAbs(pad.numberButton(0)->height() - pad.numberButton(28)->height()) <= 1);
        QTest::mouseClick(pad.numberButton(17), Qt::LeftButton);
    });
    QVERIFY(looked);
    QCOMPARE(result, 17);
    // The popup must be gone by the time ask_number returns, or it would still catch input meant
    // for the next test.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void NumPadTest::mode_5_puts_32_alone_on_a_tenth_row()
{
    const int result = ask_and_act(5, 1, [](CWNumPad& pad) {
        QCOMPARE(pad.size(), QSize(94, 180));
        QCOMPARE(pad.numberButton(0), nullptr);
        // Leaving out 0 does not shift the others: 1 stays in column 1, on the same row as 3, and
        // 4 opens the next row.
        const QRect one = pad.numberButton(1)->geometry();
        QCOMPARE(one.top(), pad.numberButton(3)->geometry().top());
        QVERIFY(pad.numberButton(4)->geometry().top() > one.top());
        QCOMPARE(buttons_at(pad, QPoint(one.left() - one.width() / 2, one.center().y())), 0); // cell of 0
        // 32 is 8 * 4 + 0, so it falls in the first column of a row below 28 to 31. The probe 10
        // pixels past its right edge lands in the neighbouring cell, which has to be empty.
        const QRect last = pad.numberButton(32)->geometry();
        QCOMPARE(last.left(), 2);
        QVERIFY(last.top() > pad.numberButton(29)->geometry().bottom());
        QCOMPARE(buttons_at(pad, QPoint(last.right() + 10, last.center().y())), 0);
        QTest::mouseClick(pad.numberButton(32), Qt::LeftButton);
    });
    QCOMPARE(result, 32);
}

void NumPadTest::others_button_returns_minus_two()
{
    // The current number 40 has no button on this pad of 0 to 32. The pad must still open and
    // work, as it would for a range that goes beyond 32.
    const int result = ask_and_act(12, 40, [](CWNumPad& pad) {
        const QRect last = pad.numberButton(32)->geometry();
        const QRect others = pad.othersButton()->geometry();
        QCOMPARE(others.top(), last.top());
        QVERIFY(others.center().x() > last.right()); // to the right of 32
        // The others button spans the free cells beside 32 and stops 2 pixels short of the right
        // edge of column 3, for which 31 serves as the measure.
        QCOMPARE(others.right(), pad.numberButton(31)->geometry().right() - 2);
        QTest::mouseClick(pad.othersButton(), Qt::LeftButton);
    });
    QCOMPARE(result, CWNumPad::kOthers);
}

void NumPadTest::closing_the_pad_returns_minus_one_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("cancel button") << QStringLiteral("cancel");
    QTest::newRow("click outside") << QStringLiteral("outside");
    QTest::newRow("hidden by the program") << QStringLiteral("hide");
}

void NumPadTest::closing_the_pad_returns_minus_one()
{
    QFETCH(QString, how);
    // A shown and active window gives the pad a real owner and a known place on screen, so that an
    // outside click has somewhere to land.
    QWidget window;
    window.resize(400, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const int result = ask_and_act(
        2, 4,
        [&](CWNumPad& pad) {
            if (how == QLatin1String("escape"))
                QTest::keyClick(&pad, Qt::Key_Escape);
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(pad.cancelButton(), Qt::LeftButton);
            else if (how == QLatin1String("outside"))
                QTest::mouseClick(pad.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(-50, -50));
            else
                pad.hide();
        },
        window.mapToGlobal(QPoint(10, 10)));
    QCOMPARE(result, CWNumPad::kCancelled);
}

void NumPadTest::pad_destroyed_during_its_loop_returns_minus_one_data()
{
    QTest::addColumn<bool>("withWindow");
    QTest::newRow("the pad") << false;
    QTest::newRow("its parent window") << true;
}

void NumPadTest::pad_destroyed_during_its_loop_returns_minus_one()
{
    QFETCH(bool, withWindow);
    // Allocated on the heap because one row deletes it while the pad's loop is running. The other
    // row deletes it at the end of the test.
    auto* window = new QWidget;
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Becomes null when the window is deleted, so it never dangles. It is compared only in the row
    // where the window survives.
    QPointer<QWidget> parent;
    // Either deletion happens inside the pad's own loop: deleting the window takes the pad with it
    // as a child. ask_number must then come back without touching the dead pad and report a
    // cancel.
    const int result = ask_and_act(0, 1, [&](CWNumPad& pad) {
        parent = pad.parentWidget();
        if (withWindow)
            delete window;
        else
            delete &pad;
    });
    QCOMPARE(result, CWNumPad::kCancelled);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    if (!withWindow) {
        QCOMPARE(parent.data(), window); // the pad had the active window as parent
        delete window;
    }
}

void NumPadTest::asking_again_during_the_loop_is_safe()
{
    int inner = -100;
    // The second call runs inside the first pad's timer callback, so the loops are nested. The
    // outer ask_number cannot return before the inner one has returned 3 and this lambda has
    // finished.
    const int outer = ask_and_act(0, 1, [&](CWNumPad& first) {
        QPointer<CWNumPad> firstPad(&first);
        inner = ask_and_act(2, 2, [&](CWNumPad& second) {
            // The inner timer acts on whichever popup is active, so this makes sure that it found
            // the new pad and not the first one again.
            QVERIFY(&second != firstPad.data());
            QTest::mouseClick(second.numberButton(3), Qt::LeftButton);
        });
        // Opening the second pad may already have closed or destroyed the first, so its button is
        // clicked only if the pad is still there to take it.
        if (firstPad && firstPad->isVisible())
            QTest::mouseClick(firstPad->numberButton(7), Qt::LeftButton);
    });
    QCOMPARE(inner, 3);
    // The first pad either lost its focus to the second (cancelled) or took the later click.
    QVERIFY2(outer == CWNumPad::kCancelled || outer == 7, qPrintable(QString::number(outer)));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void NumPadTest::display_mode_follows_the_range_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("mode");
    // A range that fits no pad exactly gets a wider one: 0..15 maps to mode 0, whose pad offers up
    // to 30, so a pick can exceed the edit's range. 0..40 goes past the highest button and maps to
    // 12, the mode with the others button.
    QTest::newRow("0..31") << 0 << 31 << 2;
    QTest::newRow("1..32") << 1 << 32 << 5;
    QTest::newRow("0..15") << 0 << 15 << 0;
    QTest::newRow("1..31") << 1 << 31 << 3;
    QTest::newRow("0..32") << 0 << 32 << 4;
    QTest::newRow("0..40") << 0 << 40 << 12;
}

void NumPadTest::display_mode_follows_the_range()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QTEST(mko::gui::display_mode_for_range(min, max), "mode");
}

// ---- the five-bit edit

namespace {

// Replaces the pad for one scope and records how the edit asked.
fixture::ScopedNumberAsker answering(AskedPad& record)
{
    // The lambda keeps a reference to the record, so the record must outlive the returned object.
    // The tests declare the AskedPad first and the scope after it, and destruction in reverse
    // order keeps that true. `answer` is read at call time.
    return fixture::ScopedNumberAsker([&record](const QPoint& where, int mode, int current) {
        ++record.calls;
        record.where = where;
        record.mode = mode;
        record.current = current;
        return record.answer;
    });
}

} // namespace

void NumPadTest::edit_asks_the_pad_for_its_range_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("mode");
    QTest::newRow("0..31") << 0 << 31 << 2;
    QTest::newRow("1..32") << 1 << 32 << 5;
    QTest::newRow("0..15") << 0 << 15 << 0;
}

void NumPadTest::edit_asks_the_pad_for_its_range()
{
    QFETCH(int, min);
    QFETCH(int, max);
    Num5BitEdit edit;
    edit.setRange(min, max);
    edit.setValue(9);
    AskedPad asked;
    // The result has to be held in a named variable. A discarded temporary would put the real pad
    // back at once, and the click below would block in its loop.
    const auto scope = answering(asked);
    QTest::mouseClick(edit.button(), Qt::LeftButton);
    QCOMPARE(asked.calls, 1);
    QTEST(asked.mode, "mode");
    QCOMPARE(asked.current, 9);
    QCOMPARE(asked.where, edit.mapToGlobal(QPoint(0, edit.height()))); // just below the edit
}

void NumPadTest::edit_opens_the_pad_only_on_shift_or_control_down_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::newRow("shift") << int(Qt::ShiftModifier) << true;
    QTest::newRow("control") << int(Qt::ControlModifier) << true;
    QTest::newRow("alt") << int(Qt::AltModifier) << false;
    // Both modifiers together count as neither: the pad stays closed.
    QTest::newRow("shift control") << int(Qt::ShiftModifier | Qt::ControlModifier) << false;
}

void NumPadTest::edit_opens_the_pad_only_on_shift_or_control_down()
{
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    Num5BitEdit edit;
    edit.setValue(4);
    AskedPad asked;
    asked.answer = 6;
    const auto scope = answering(asked);
    QSignalSpy edited(&edit, &Num5BitEdit::valueEdited);
    // With Alt, or with Shift and Control together, the key does not step the value either: it
    // stays 4, whereas a plain Down would give 3.
    QTest::keyClick(edit.lineEdit(), Qt::Key_Down, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(asked.calls, opens ? 1 : 0);
    QCOMPARE(edit.value(), opens ? 6 : 4);
    QCOMPARE(edited.count(), opens ? 1 : 0);
    // However the pad was opened, the button must not be left looking pressed once the answer is
    // in.
    QVERIFY(!edit.button()->isDown());
}

void NumPadTest::edit_takes_the_pick_into_its_range_data()
{
    QTest::addColumn<bool>("wrapping");
    QTest::addColumn<int>("picked");
    QTest::addColumn<int>("value");
    QTest::newRow("inside") << false << 12 << 12;
    QTest::newRow("above, clamped") << false << 20 << 15;
    // Wrapping jumps to the opposite end and does not carry the excess over: 20 in 0..15 becomes
    // 0, not 20 - 16 = 4.
    QTest::newRow("above, wrapped") << true << 20 << 0;
}

void NumPadTest::edit_takes_the_pick_into_its_range()
{
    QFETCH(bool, wrapping);
    QFETCH(int, picked);
    QFETCH(int, value);
    Num5BitEdit edit;
    edit.setRange(0, 15);
    edit.setWrapping(wrapping);
    edit.setValue(3);
    AskedPad asked;
    asked.answer = picked;
    const auto scope = answering(asked);
    QSignalSpy edited(&edit, &Num5BitEdit::valueEdited);
    QSignalSpy finished(&edit, &Num5BitEdit::editingFinished);
    QTest::mouseClick(edit.button(), Qt::LeftButton);
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.lineEdit()->text(), QString::number(value));
    // One pick makes one valueEdited and one editingFinished. The signal carries the number after
    // fitting, for example 15 for a pick of 20, not the raw pick.
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toInt(), value);
    QCOMPARE(finished.count(), 1);
}

void NumPadTest::edit_keeps_its_value_when_the_pad_gives_nothing_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("cancelled") << int(CWNumPad::kCancelled);
    QTest::newRow("others") << int(CWNumPad::kOthers);
}

void NumPadTest::edit_keeps_its_value_when_the_pad_gives_nothing()
{
    QFETCH(int, answer);
    // No range is set, and 7 lies inside the default one, so any change to it would come from the
    // pad's answer. Both signals must stay silent, while a real pick emits both.
    Num5BitEdit edit;
    edit.setValue(7);
    AskedPad asked;
    asked.answer = answer;
    const auto scope = answering(asked);
    QSignalSpy edited(&edit, &Num5BitEdit::valueEdited);
    QSignalSpy finished(&edit, &Num5BitEdit::editingFinished);
    QTest::keyClick(edit.lineEdit(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(asked.calls, 1);
    QCOMPARE(edit.value(), 7);
    QCOMPARE(edited.count(), 0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!edit.button()->isDown());
}

// Uses the real pad with a timer of its own, because the edit itself must make the blocking call;
// ask_and_act would call ask_number directly.
void NumPadTest::edit_destroyed_while_its_pad_is_open()
{
    QWidget window;
    auto* edit = new Num5BitEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPointer<Num5BitEdit> watch(edit);
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
        if (auto* pad = qobject_cast<CWNumPad*>(QApplication::activePopupWidget())) {
            poll.stop();
            // Deleting the edit also takes it off its parent's child list, so the window will not
            // delete it twice. The pad lives on because it belongs to the active window, and the
            // click on 9 then delivers a pick to an edit that no longer exists.
            delete edit; // the window drops the edit while the user still looks at the pad
            QTest::mouseClick(pad->numberButton(9), Qt::LeftButton);
        }
    });
    poll.start();
    // A press only: the edit is gone before a release could reach it.
    QTest::keyPress(edit->lineEdit(), Qt::Key_Down, Qt::ControlModifier);
    QVERIFY(!watch);
}

void NumPadTest::typed_number_goes_through_the_range_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("wrapping");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // Text and value may differ while typing: the line keeps "0" although the value is already 32,
    // or 1 when clamped. Rewriting the text at once would disturb a number the user has not
    // finished.
    QTest::newRow("0 in 1..32 wrapping") << 1 << 32 << true << QStringLiteral("0") << QStringLiteral("0") << 32;
    QTest::newRow("0 in 1..32 clamped") << 1 << 32 << false << QStringLiteral("0") << QStringLiteral("0") << 1;
    QTest::newRow("inside") << 0 << 31 << false << QStringLiteral("27") << QStringLiteral("27") << 27;
    // Above the top is refused as typed: only "3" gets in.
    QTest::newRow("33 in 1..32") << 1 << 32 << false << QStringLiteral("33") << QStringLiteral("3") << 3;
    // The letter is refused, so the text stays empty. The value column is not compared in this
    // row.
    QTest::newRow("a letter") << 0 << 31 << false << QStringLiteral("x") << QString() << 0;
}

void NumPadTest::typed_number_goes_through_the_range()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(bool, wrapping);
    QFETCH(QString, typed);
    QFETCH(int, value);
    Num5BitEdit edit;
    edit.setRange(min, max);
    edit.setWrapping(wrapping);
    edit.setValue(max);
    // Typing must start from an empty line, or the digits would be added to the old text. The spy
    // is created afterwards so that clearing cannot be counted as an edit.
    edit.lineEdit()->clear();
    QSignalSpy edited(&edit, &Num5BitEdit::valueEdited);
    QTest::keyClicks(edit.lineEdit(), typed);
    QTEST(edit.lineEdit()->text(), "text");
    if (!edit.lineEdit()->text().isEmpty()) {
        QCOMPARE(edit.value(), value);
        // In the row that wraps 0 to 32 the value was 32 before typing too, so this also requires
        // a signal when the number stays the same. Calling last() on an empty list is not allowed,
        // hence the separate branch for refused input.
        QCOMPARE(edited.last().at(0).toInt(), value);
    } else {
        QCOMPARE(edited.count(), 0);
    }
    // Emitted by hand in place of Return or a loss of focus. The edit must now bring its text in
    // line with the value: "0" becomes "32" in the first row, and an empty line shows the kept
    // value again.
    emit edit.lineEdit()->editingFinished();
    QCOMPARE(edit.lineEdit()->text(), QString::number(edit.value()));
}

void NumPadTest::arrow_keys_step_and_always_signal_data()
{
    QTest::addColumn<bool>("wrapping");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value");
    QTest::newRow("up at 31 wrapping") << true << 31 << int(Qt::Key_Up) << 0;
    // At the end without wrapping the value stays 31, yet the test still expects one valueEdited
    // carrying 31.
    QTest::newRow("up at 31") << false << 31 << int(Qt::Key_Up) << 31;
    QTest::newRow("down at 0 wrapping") << true << 0 << int(Qt::Key_Down) << 31;
    QTest::newRow("down inside") << false << 10 << int(Qt::Key_Down) << 9;
}

void NumPadTest::arrow_keys_step_and_always_signal()
{
    QFETCH(bool, wrapping);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, value);
    // Relies on the default range, which these rows take to be 0..31: up from 31 wraps to 0 and
    // down from 0 wraps to 31.
    Num5BitEdit edit;
    edit.setWrapping(wrapping);
    edit.setValue(start);
    QSignalSpy edited(&edit, &Num5BitEdit::valueEdited);
    QTest::keyClick(edit.lineEdit(), Qt::Key(key));
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.lineEdit()->text(), QString::number(value));
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toInt(), value);
}

void NumPadTest::setters_clamp_or_wrap_silently_data()
{
    QTest::addColumn<bool>("wrapping");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("value");
    QTest::newRow("above") << false << 40 << 32;
    // As with picks, an overshoot of any size lands on the opposite end of 1..32: 40 gives 1 and
    // -5 gives 32.
    QTest::newRow("above wrapping") << true << 40 << 1;
    QTest::newRow("below") << false << 0 << 1;
    QTest::newRow("below wrapping") << true << -5 << 32;
}

void NumPadTest::setters_clamp_or_wrap_silently()
{
    QFETCH(bool, wrapping);
    QFETCH(int, set);
    QFETCH(int, value);
    Num5BitEdit edit;
    edit.setRange(1, 32);
    edit.setWrapping(wrapping);
    QSignalSpy edited(&edit, &Num5BitEdit::valueEdited);
    edit.setValue(set);
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.lineEdit()->text(), QString::number(value));
    // Setting a value from code updates both value and text but emits nothing, so listeners of
    // valueEdited hear about user input and not about their own calls to setValue.
    QCOMPARE(edited.count(), 0);
}

void NumPadTest::panel_rows_wrap_within_their_column_data()
{
    QTest::addColumn<bool>("wrapping");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value"); // -1: nothing happens
    // Up and Down move by 4 and keep the column. From 29 the next step would be 33, above 31, so
    // it wraps to 1, the top of the same column; up from 1 returns to 29.
    QTest::newRow("down from 29") << true << 29 << int(Qt::Key_Down) << 1;
    QTest::newRow("up from 1") << true << 1 << int(Qt::Key_Up) << 29;
    QTest::newRow("down from 29, no wrapping") << false << 29 << int(Qt::Key_Down) << -1;
    QTest::newRow("down inside") << false << 5 << int(Qt::Key_Down) << 9;
    QTest::newRow("right at the end wraps") << true << 31 << int(Qt::Key_Right) << 0;
    // Left at the start reports 0 again, with one signal, while Down at the bottom without
    // wrapping is ignored and emits nothing. That is why the table needs -1 as a separate mark.
    QTest::newRow("left at the start clamps") << false << 0 << int(Qt::Key_Left) << 0;
}

void NumPadTest::panel_rows_wrap_within_their_column()
{
    QFETCH(bool, wrapping);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, value);
    Num5BitSelectPanel panel(start, 0, 31, nullptr);
    panel.setWrapping(wrapping);
    QSignalSpy selected(&panel, &NumSelectAbstractPanel::valueSelected);
    QTest::keyClick(&panel, Qt::Key(key));
    if (value < 0) {
        QCOMPARE(panel.value(), start);
        QCOMPARE(selected.count(), 0);
    } else {
        QCOMPARE(panel.value(), value);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), value);
        QCOMPARE(panel.currentItem(), panel.item(value));
    }
}

void NumPadTest::panel_shows_only_its_range()
{
    // The start value 40 is fitted into 5..20 and becomes 20. Numbers outside the range still have
    // items, which are merely hidden, so item(4) can be asked for and widening the range can show
    // them again.
    Num5BitSelectPanel panel(40, 5, 20, nullptr);
    QCOMPARE(panel.value(), 20);
    QVERIFY(panel.item(4)->isHidden());
    QVERIFY(!panel.item(5)->isHidden());
    QVERIFY(panel.item(21)->isHidden());
    panel.setRange(33, -4); // swapped, then limited to 0..32
    QCOMPARE(panel.minValue(), 0);
    QCOMPARE(panel.maxValue(), 32);
    QVERIFY(!panel.item(32)->isHidden());
    QSignalSpy cancelled(&panel, &NumSelectAbstractPanel::selectingCanceled);
    QSignalSpy finished(&panel, &NumSelectAbstractPanel::selectingFinished);
    // Escape and Return each emit their own signal. A count of 1 for both shows that neither key
    // also triggers the other's.
    QTest::keyClick(&panel, Qt::Key_Escape);
    QTest::keyClick(&panel, Qt::Key_Return);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(finished.count(), 1);
}

void NumPadTest::panel_picks_by_mouse()
{
    Num5BitSelectPanel panel(0, 0, 31, nullptr);
    panel.show();
    // The item positions read below are used as click targets, so the panel has to be on screen
    // and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy selected(&panel, &NumSelectAbstractPanel::valueSelected);
    QSignalSpy finished(&panel, &NumSelectAbstractPanel::selectingFinished);
    const QPoint nine = panel.item(9)->geometry().center();
    const QPoint twenty = panel.item(20)->geometry().center();
    QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, nine);
    QCOMPARE(panel.value(), 9);
    QCOMPARE(panel.currentItem(), panel.item(9));
    QCOMPARE(panel.item(9)->lineWidth(), 2);
    // A move has no button as its cause, hence NoButton, but the held-buttons argument carries the
    // left one. That is what makes it a drag for the panel.
    QMouseEvent drag(QEvent::MouseMove, twenty, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &drag); // moving with the button held picks on the way
    QCOMPARE(panel.value(), 20);
    QCOMPARE(panel.item(9)->lineWidth(), 1); // the old item went back to plain
    QCOMPARE(finished.count(), 0);
    QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, twenty);
    QCOMPARE(finished.count(), 1);
    // One signal for the press on 9 and one for the drag to 20. The release on 20 finishes the
    // selection without reporting the same number again.
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.at(1).at(0).toInt(), 20);
    QCOMPARE(panel.item(20)->backgroundRole(), QPalette::Highlight);
    QCOMPARE(panel.item(9)->backgroundRole(), QPalette::Base);
}

// The Q_OBJECT class is defined in this source file, so its generated moc code has to be included
// after it, as the next line does. Without it the class's meta-object would be undefined at link
// time.
TAVRIN_TEST_MAIN(NumPadTest)
#include "tst_num_pad.moc"

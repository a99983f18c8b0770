/*
 * Sets, types, spins and refocuses the number edits and checks that value, shown text and signals
 * agree, then does the same for a text switch. A value set from code changes the text silently,
 * while one changed by the user is reported through valueEdited. Typed text stays as typed until
 * editing ends, and is then written anew from the value. Most tests work on an edit that is not
 * shown; those about focus put it in an active window, because focus does not move otherwise.
 */
#include "shared/gui/num_edit.h"
#include "shared/gui/real_num_edits.h"
#include "shared/gui/text_switch.h"
#include "tests/support/test_main.h"

#include <QMenu>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Types into the edit from its first character, as a user who clicked there would.
void type_from_start(QLineEdit& edit, const QString& keys)
{
    // The edits type over what is there, so starting at 0 replaces digits from the left and keeps
    // the rest.
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, keys);
}

// Takes the first argument of each emission in order, so one comparison checks how many signals
// came, their values and their sequence.
QList<int> edited_values(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& call : spy)
        values << call.at(0).toInt();
    return values;
}

} // namespace

// Tests are the private slots; one ending in _data supplies the rows for its namesake. Every test
// creates its own edits, so their order does not matter.
class NumEditsTest : public QObject {
    Q_OBJECT
private slots:
    void hex_edit_shows_lower_case_and_takes_typed_digits();
    void word_edits_show_every_digit_data();
    void word_edits_show_every_digit();
    void word_edit_setter_clamps_to_a_word_silently();
    void word_edit_minimum_raises_value_but_range_stays_a_word();
    void int_range_sets_digits_sign_and_length_data();
    void int_range_sets_digits_sign_and_length();
    void int_setter_clamps_or_wraps_silently_data();
    void int_setter_clamps_or_wraps_silently();
    void range_setters_clamp_without_wrapping();
    void incomplete_text_is_refused_data();
    void incomplete_text_is_refused();
    void spin_steps_and_signals_at_the_ends_data();
    void spin_steps_and_signals_at_the_ends();
    void cursor_pushed_past_the_ends_signals_data();
    void cursor_pushed_past_the_ends_signals();
    void leaving_the_edit_shows_the_value_again();
    void own_popup_keeps_the_cursor();
    void undefined_value_shows_its_text_read_only();
    void size_hint_fits_the_widest_text();
    void scaled_integer_edits_show_and_read_data();
    void scaled_integer_edits_show_and_read();
    void double_edit_clamps_and_shows_decimals();
    void text_switch_cycles_on_click_and_space();
};

// Typing over "00ff" passes through A0FF, ABFF, ABCF and ABCD, and each step is a complete word
// that is reported at once. The receiver therefore sees the intermediate values, not just the
// final 43981, which is 0xABCD.
void NumEditsTest::hex_edit_shows_lower_case_and_takes_typed_digits()
{
    HexWordEdit edit;
    edit.setValue(0x00FF);
    QCOMPARE(edit.text(), QStringLiteral("00ff"));

    QSignalSpy edited(&edit, &IntEdit::valueEdited);
    type_from_start(edit, QStringLiteral("ABCD"));
    // Every accepted digit reports the whole word the digits typed so far give.
    QCOMPARE(edited_values(edited), (QList<int>{0xA0FF, 0xABFF, 0xABCF, 43981}));
    QCOMPARE(edit.value(), 0xABCD);

    // Emitting the signal by hand ends the edit without a focus change. The text turns to lower
    // case, but the value is the same, so valueEdited must stay at four.
    emit edit.editingFinished();
    QCOMPARE(edit.text(), QStringLiteral("abcd"));
    QCOMPARE(edited.count(), 4);
}

// Leading zeros are kept: four places in hexadecimal, sixteen in binary. 0x8001 sets the first and
// last binary place and so shows that the order is highest bit first.
void NumEditsTest::word_edits_show_every_digit_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("hex zero") << false << 0 << QStringLiteral("0000");
    QTest::newRow("hex word") << false << 0x9C40 << QStringLiteral("9c40");
    QTest::newRow("binary five") << true << 5 << QStringLiteral("0000000000000101");
    QTest::newRow("binary top bit") << true << 0x8001 << QStringLiteral("1000000000000001");
}

void NumEditsTest::word_edits_show_every_digit()
{
    QFETCH(bool, binary);
    QFETCH(int, value);
    QFETCH(QString, text);
    // The cast gives both branches of the conditional a common type; two unrelated derived
    // pointers would not compile.
    std::unique_ptr<IntEdit> edit(binary ? static_cast<IntEdit*>(new BinWordEdit) : new HexWordEdit);
    edit->setValue(value);
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->value(), value);
}

// Out-of-range values go to the nearest end and are not cut to 16 bits: 70000 becomes 0xFFFF,
// where dropping the high bits would give 0x1170. Neither call emits valueEdited.
void NumEditsTest::word_edit_setter_clamps_to_a_word_silently()
{
    HexWordEdit edit;
    QSignalSpy edited(&edit, &IntEdit::valueEdited);
    edit.setValue(70000);
    QCOMPARE(edit.value(), 0xFFFF);
    QCOMPARE(edit.text(), QStringLiteral("ffff"));
    edit.setValue(-3);
    QCOMPARE(edit.text(), QStringLiteral("0000"));
    QCOMPARE(edited.count(), 0);
}

// On a word edit, setMinValue acts once on the current value: 100 rises to 40000, which is 0x9C40,
// yet the range stays 0 to 0xFFFF. The later setValue(5) is therefore accepted.
void NumEditsTest::word_edit_minimum_raises_value_but_range_stays_a_word()
{
    HexWordEdit edit;
    edit.setValue(100);
    edit.setMinValue(40000);
    QCOMPARE(edit.value(), 40000);
    QCOMPARE(edit.text(), QStringLiteral("9c40"));
    QCOMPARE(edit.minValue(), 0);
    QCOMPARE(edit.maxValue(), 0xFFFF);
    edit.setValue(5); // the raised minimum did not last
    QCOMPARE(edit.value(), 5);
}

// Digits come from the longer of the two limits without its sign. A place for the sign is added
// only when the negative limit would not fit otherwise: "-100" needs a fourth place, whereas "-5"
// fits in the three that 100 needs. The length is digits plus sign place.
void NumEditsTest::int_range_sets_digits_sign_and_length_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("sign");
    QTest::addColumn<int>("length");
    QTest::newRow("-100..50") << -100 << 50 << 3 << true << 4;
    QTest::newRow("-5..100") << -5 << 100 << 3 << false << 3;
    QTest::newRow("0..65535") << 0 << 65535 << 5 << false << 5;
    QTest::newRow("-9..9") << -9 << 9 << 1 << true << 2;
}

void NumEditsTest::int_range_sets_digits_sign_and_length()
{
    QFETCH(int, min);
    QFETCH(int, max);
    IntEdit edit;
    edit.setRange(min, max);
    QTEST(edit.digitCount(), "digits");
    QTEST(edit.hasSignPlace(), "sign");
    QTEST(edit.maxLength(), "length");
}

// In the range 0 to 31 wrapping goes round by 32 values, so 32 becomes 0 and -1 becomes 31;
// without it the same inputs stop at 31 and 0.
void NumEditsTest::int_setter_clamps_or_wraps_silently_data()
{
    QTest::addColumn<bool>("wrapping");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("value");
    QTest::newRow("wrap above") << true << 32 << 0;
    QTest::newRow("wrap below") << true << -1 << 31;
    QTest::newRow("clamp above") << false << 32 << 31;
    QTest::newRow("clamp below") << false << -1 << 0;
    QTest::newRow("inside") << true << 17 << 17;
}

void NumEditsTest::int_setter_clamps_or_wraps_silently()
{
    QFETCH(bool, wrapping);
    QFETCH(int, set);
    QFETCH(int, value);
    IntEdit edit;
    edit.setRange(0, 31);
    edit.setWrapping(wrapping);
    // No row expects 9, so a setter that did nothing would be caught.
    edit.setValue(9);
    QSignalSpy edited(&edit, &IntEdit::valueEdited);
    edit.setValue(set);
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.text(), QString::number(value));
    QCOMPARE(edited.count(), 0);
}

// Wrapping applies to values, not to a range that shrinks around one. When the range becomes 0 to
// 20, the value 40 goes to 20; wrapped round 21 values it would be 19.
void NumEditsTest::range_setters_clamp_without_wrapping()
{
    IntEdit edit;
    edit.setWrapping(true);
    edit.setRange(0, 50);
    edit.setValue(40);
    edit.setRange(0, 20); // clamped, although wrapping is set
    QCOMPARE(edit.value(), 20);
    edit.setMaxValue(10);
    QCOMPARE(edit.value(), 10);
    edit.setMinValue(15); // above the maximum: ignored
    QCOMPARE(edit.minValue(), 0);
    // A reversed range is dropped as a whole: neither 30 nor 5 is taken over, and the maximum
    // remains 10.
    edit.setRange(30, 5); // max < min: ignored
    QCOMPARE(edit.maxValue(), 10);
    QCOMPARE(edit.text(), QStringLiteral("10"));
}

// In the range 10 to 99 every edit here leaves "5", nothing, "2" or "4", none of which is a value
// of the range. The edit puts "42" back at once, with the cursor where it stood, or at the end if
// everything was selected.
void NumEditsTest::incomplete_text_is_refused_data()
{
    QTest::addColumn<int>("cursor");   // where the cursor stands before the edit; -1: all selected
    QTest::addColumn<QString>("typed"); // keys; empty: Backspace
    QTest::addColumn<int>("restored");  // the cursor that comes back with the old text
    QTest::newRow("single digit typed over all") << -1 << QStringLiteral("5") << 2;
    QTest::newRow("everything deleted") << -1 << QString() << 2;
    QTest::newRow("first digit deleted") << 1 << QString() << 1;
    QTest::newRow("last digit deleted") << 2 << QString() << 2;
}

void NumEditsTest::incomplete_text_is_refused()
{
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    IntEdit edit;
    edit.setRange(10, 99);
    edit.setValue(42);
    if (cursor < 0)
        edit.selectAll();
    else
        edit.setCursorPosition(cursor);
    QSignalSpy edited(&edit, &IntEdit::valueEdited);
    // An empty "typed" stands for Backspace, which removes the selection, or the digit before the
    // cursor.
    if (typed.isEmpty())
        QTest::keyClick(&edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), QStringLiteral("42"));
    QCOMPARE(edit.value(), 42);
    // A refused edit is not an edit: no signal may tell receivers of a value that did not change.
    QCOMPARE(edited.count(), 0);
    QTEST(edit.cursorPosition(), "restored");
}

// With wrapping, a step past an end comes out at the other: 31 goes up to 0, and 0 goes down to
// 31. Without it, Up at 31 stays at 31.
void NumEditsTest::spin_steps_and_signals_at_the_ends_data()
{
    QTest::addColumn<bool>("wrapping");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("value");
    QTest::newRow("up inside") << false << 5 << int(Qt::Key_Up) << 6;
    QTest::newRow("down inside") << false << 5 << int(Qt::Key_Down) << 4;
    QTest::newRow("up at max") << false << 31 << int(Qt::Key_Up) << 31;
    QTest::newRow("up at max wrapping") << true << 31 << int(Qt::Key_Up) << 0;
    QTest::newRow("down at min wrapping") << true << 0 << int(Qt::Key_Down) << 31;
}

void NumEditsTest::spin_steps_and_signals_at_the_ends()
{
    QFETCH(bool, wrapping);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, value);
    IntEdit edit;
    edit.setRange(0, 31);
    edit.setSpin(true);
    edit.setWrapping(wrapping);
    edit.setValue(start);
    QSignalSpy edited(&edit, &IntEdit::valueEdited);
    QTest::keyClick(&edit, Qt::Key(key));
    QCOMPARE(edit.value(), value);
    QCOMPARE(edit.text(), QString::number(value));
    // Exactly one signal comes, even for Up at the maximum without wrapping, where it reports the
    // unchanged 31. Receivers cannot take it as proof of a new value.
    QCOMPARE(edited_values(edited), QList<int>{value});

    // With spinning off the same key does nothing, so the value and the count of one both stand.
    edit.setSpin(false);
    QTest::keyClick(&edit, Qt::Key(key));
    QCOMPARE(edit.value(), value);
    QCOMPARE(edited.count(), 1);
}

// Left at place 0 and Right at place 4 report that the cursor was pushed out, which lets a
// receiver move on to a neighbouring field. Space at the end counts like Right. With Shift the
// arrows select text, so they must not signal, and nor does a move inside the text.
void NumEditsTest::cursor_pushed_past_the_ends_signals_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("left at start") << 0 << int(Qt::Key_Left) << int(Qt::NoModifier) << 1 << 0;
    QTest::newRow("right at end") << 4 << int(Qt::Key_Right) << int(Qt::NoModifier) << 0 << 1;
    QTest::newRow("space at end") << 4 << int(Qt::Key_Space) << int(Qt::NoModifier) << 0 << 1;
    QTest::newRow("shift left at start") << 0 << int(Qt::Key_Left) << int(Qt::ShiftModifier) << 0 << 0;
    QTest::newRow("shift right at end") << 4 << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 0 << 0;
    QTest::newRow("left inside") << 2 << int(Qt::Key_Left) << int(Qt::NoModifier) << 0 << 0;
}

void NumEditsTest::cursor_pushed_past_the_ends_signals()
{
    QFETCH(int, position);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    HexWordEdit edit;
    edit.setValue(0x1234);
    edit.setCursorPosition(position);
    QSignalSpy first(&edit, &AbstractNumEdit::firstDigitPassed);
    QSignalSpy last(&edit, &AbstractNumEdit::lastDigitPassed);
    QTest::keyClick(&edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTEST(int(first.count()), "first");
    QTEST(int(last.count()), "last");
    // The value check matters most for Space, which must leave the digits alone.
    QCOMPARE(edit.value(), 0x1234);
    if (first.count())
        QCOMPARE(edit.cursorPosition(), 0);
    if (last.count())
        QCOMPARE(edit.cursorPosition(), 4);
}

// Needs a real focus change, hence two widgets in an active window. The layout makes both children
// of the window, which deletes them when it goes out of scope.
void NumEditsTest::leaving_the_edit_shows_the_value_again()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new HexWordEdit;
    auto* other = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    edit->setFocus();
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("BE"));
    QCOMPARE(edit->text(), QStringLiteral("BE00"));
    // Moves the cursor away from the end, so that finding it at 4 later shows it was placed there
    // and not just left.
    edit->setCursorPosition(1);
    QSignalSpy lost(edit, &AbstractNumEdit::looseFocus);
    // Created after the first setFocus, so the count of 1 belongs to the return of the focus
    // alone.
    QSignalSpy got(edit, &AbstractNumEdit::getFocus);
    other->setFocus(Qt::TabFocusReason);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(edit->text(), QStringLiteral("be00")); // shown again from the value
    edit->setFocus(Qt::MouseFocusReason);
    QCOMPARE(got.count(), 1);
    QCOMPARE(edit->cursorPosition(), 4); // the end of the text shown at the end of editing
}

// Opening the edit's own context menu takes the focus away without ending the edit. Were it
// treated as the end, "AB34" would be rewritten as "ab34" and the cursor would leave place 2.
void NumEditsTest::own_popup_keeps_the_cursor()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new HexWordEdit;
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    edit->setValue(0x1234);
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("AB")); // "AB34", the cursor at 2
    QSignalSpy finished(edit, &QLineEdit::editingFinished);

    // The parent matters: QLineEdit holds back editingFinished on a pop-up focus loss only if the
    // active pop-up is its own child. Declared after the window, the menu is destroyed first and
    // so is not deleted twice.
    QMenu menu(edit); // the edit's own pop-up, as its context menu is
    menu.addAction(QStringLiteral("x"));
    menu.popup(edit->mapToGlobal(QPoint(0, edit->height())));
    QCOMPARE(QApplication::activePopupWidget(), &menu);
    // Sent by hand while the menu is open, because QLineEdit looks at the active pop-up when the
    // event arrives.
    QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason); // what the pop-up's opening sends
    QApplication::sendEvent(edit, &out);
    menu.close();
    QFocusEvent in(QEvent::FocusIn, Qt::PopupFocusReason);
    QApplication::sendEvent(edit, &in);
    QCOMPARE(finished.count(), 0); // no end of editing: the text stays as typed
    QCOMPARE(edit->text(), QStringLiteral("AB34"));
    QCOMPARE(edit->cursorPosition(), 2);
}

// While undefined, the edit shows a fixed text and cannot be typed into. The input mask has to go
// as well, since a mask for hex digits would not let "----" through.
void NumEditsTest::undefined_value_shows_its_text_read_only()
{
    HexWordEdit edit;
    edit.setValue(0x1234);
    edit.setUndefValueText(QStringLiteral("----"));
    edit.setValueUndefined(true);
    QCOMPARE(edit.text(), QStringLiteral("----"));
    QVERIFY(edit.isReadOnly());
    QVERIFY(edit.inputMask().isEmpty());

    // The value can still be set underneath; the new one is kept and not shown until the state
    // ends.
    edit.setValue(0xBEEF);
    QCOMPARE(edit.value(), 0xBEEF);
    QCOMPARE(edit.text(), QStringLiteral("----"));
    edit.setText(QStringLiteral("1111")); // snaps back
    QCOMPARE(edit.text(), QStringLiteral("----"));

    // Leaving the state shows the latest value, 0xBEEF and not the earlier 0x1234, and brings back
    // the mask and editing.
    edit.setValueUndefined(false);
    QCOMPARE(edit.text(), QStringLiteral("beef"));
    QVERIFY(!edit.isReadOnly());
    QVERIFY(!edit.inputMask().isEmpty());
}

// The hint must fit the widest digits plus at least 10 pixels. The minimum is the same size, so a
// layout does not squeeze the edit until digits are cut off.
void NumEditsTest::size_hint_fits_the_widest_text()
{
    HexWordEdit hex;
    BinWordEdit binary;
    const QFontMetrics metrics = hex.fontMetrics();
    QVERIFY(hex.sizeHint().width() >= metrics.horizontalAdvance(QStringLiteral("DDDD")) + 10);
    QVERIFY(binary.sizeHint().width() >= metrics.horizontalAdvance(QString(16, QLatin1Char('0'))) + 10);
    QCOMPARE(hex.minimumSizeHint(), hex.sizeHint());

    const int before = hex.sizeHint().width();
    // The text for an undefined value counts before it is shown, so the edit does not change size
    // when the state changes.
    hex.setUndefValueText(QStringLiteral("не определено"));
    QVERIFY(hex.sizeHint().width() > before);
    QFont big = hex.font();
    big.setPointSize(big.pointSize() * 2);
    hex.setFont(big);
    QVERIFY(hex.sizeHint().width() > before * 2);
}

// The shown number is the integer times the factor: 5 * 0.5 is 2.5 and 4 * 3/4 is 3.00. Reading
// divides and rounds: 7.4 / 0.5 = 14.8 gives 15, and 2.20 / 0.75 = 2.93 gives 3.
void NumEditsTest::scaled_integer_edits_show_and_read_data()
{
    QTest::addColumn<bool>("fraction");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("read");
    // factor 0.5 with one decimal; fraction 3/4 with two decimals
    QTest::newRow("double by int") << false << 5 << QStringLiteral("2.5") << QStringLiteral("7.4") << 15;
    QTest::newRow("fraction by int") << true << 4 << QStringLiteral("3.00") << QStringLiteral("2.20") << 3;
}

void NumEditsTest::scaled_integer_edits_show_and_read()
{
    QFETCH(bool, fraction);
    QFETCH(int, value);
    QFETCH(QString, typed);
    std::unique_ptr<IntEdit> edit;
    // Factor and decimals belong to the concrete classes, so they are set before the edit is
    // handed to the IntEdit pointer.
    if (fraction) {
        auto* scaled = new FractionByIntEdit;
        scaled->setFloatingDecimals(2);
        scaled->setFactorNumerator(3);
        scaled->setFactorDenominator(4);
        edit.reset(scaled);
    } else {
        auto* scaled = new DoubleByIntEdit;
        scaled->setFloatingDecimals(1);
        scaled->setFactor(0.5);
        edit.reset(scaled);
    }
    edit->setValue(value);
    QTEST(edit->text(), "shown");
    QSignalSpy edited(edit.get(), &IntEdit::valueEdited);
    edit->selectAll();
    QTest::keyClicks(edit.get(), typed);
    QTEST(edit->value(), "read"); // rounded to the nearest integer
    // Typing goes key by key and may report values on the way, so the test asks for at least one
    // signal and not for a number of them.
    QVERIFY(!edited.isEmpty());
}

// Clamping works as in the integer edits, with ends that may be fractions: 99 becomes 10 and -7
// becomes -1.5. The decimals shape the text, so 3.14159 shows as "3.14" and -1.5 as "-1.50".
void NumEditsTest::double_edit_clamps_and_shows_decimals()
{
    DoubleEdit edit;
    edit.setFloatingDecimals(-2); // negative counts as 0
    QCOMPARE(edit.floatingDecimals(), 0);
    edit.setFloatingDecimals(2);
    edit.setRange(-1.5, 10);
    edit.setValue(3.14159);
    QCOMPARE(edit.text(), QStringLiteral("3.14"));
    edit.setValue(99);
    QCOMPARE(edit.value(), 10.0);
    edit.setValue(-7);
    QCOMPARE(edit.value(), -1.5);
    QCOMPARE(edit.text(), QStringLiteral("-1.50"));
    QVERIFY(edit.hasSignPlace() == false); // "-1" and "10" are equally long
}

// A plain left click and Space both advance by one and wrap: from item 0 the three actions give 1,
// 2 and 0. A right click or a click with Shift does nothing.
void NumEditsTest::text_switch_cycles_on_click_and_space()
{
    TextSwitch toggle;
    toggle.setItems({QStringLiteral("ВКЛ"), QStringLiteral("ВЫКЛ"), QStringLiteral("АВТО")});
    // The widget is never shown and so gets no size from a layout; the click aims at its centre.
    toggle.resize(toggle.sizeHint());
    QSignalSpy switched(&toggle, &TextSwitch::switched);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QTest::keyClick(&toggle, Qt::Key_Space);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(switched.count(), 3);
    QCOMPARE(switched.at(2).at(0).toInt(), 0); // wrapped round
    QTest::mouseClick(&toggle, Qt::RightButton);
    QTest::mouseClick(&toggle, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(switched.count(), 3);

    // Too large an index is cut to the last item, 2, and like the new lists below it emits
    // nothing.
    toggle.setIndex(5);
    QCOMPARE(toggle.index(), 2);
    // Index 2 does not exist in a list of two, and the switch starts again at 0.
    toggle.setItems({QStringLiteral("A"), QStringLiteral("B")});
    QCOMPARE(toggle.index(), 0);
    QCOMPARE(switched.count(), 3);
    toggle.setItems({});
    QTest::keyClick(&toggle, Qt::Key_Space); // nothing to switch to, and no division by zero
    QCOMPARE(switched.count(), 3);
}

TAVRIN_TEST_MAIN(NumEditsTest)
#include "tst_num_edits.moc"

/*
 * Tests the editors of a 16-bit word: one showing it as command fields, one as status fields, and
 * one combining hex, binary and both field forms. A test loads a word with setValue(), acts on
 * child widgets found by object name, then compares value(), what the widgets show and the words
 * recorded from valueModified. Loading a word must be silent, while a user's edit must signal the
 * new word. An edit must also leave the bits of the other fields as they were, so expected words
 * are mostly written out in full.
 */
#include "shared/gui/cmd_word_fields_edit.h"
#include "shared/gui/num5bit_edit.h"
#include "shared/gui/stat_word_fields_edit.h"
#include "shared/gui/word_content_edit.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Finds a nested widget by both class and object name; a widget of another class under that name
// counts as absent. A miss ends the whole test program through qFatal, so callers may use the
// result without a null check.
template <class W>
W* child(QWidget& parent, const char* name)
{
    W* widget = parent.findChild<W*>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Packs the terminal into bits 15-11, the direction into bit 10, the subaddress into bits 9-5 and
// the count or mode code into bits 4-0. For example (31, false, 3, 2) gives 0xF862. Only low is
// masked, so 32 becomes 0; rt and sa must lie in 0..31, as a subaddress of 32 would spill into the
// direction bit.
quint16 command_word(int rt, bool transmit, int sa, int low)
{
    return quint16(rt << 11 | (transmit ? 1 : 0) << 10 | sa << 5 | (low & 0x1F));
}

// Collects the first argument of each recorded signal in the order of emission, so one comparison
// checks the number, the order and the values of the signals.
QList<quint16> words(const QSignalSpy& spy)
{
    QList<quint16> list;
    for (const QList<QVariant>& call : spy)
        list << call.at(0).value<quint16>();
    return list;
}

// What the command fields show.
struct CmdView {
    // view_of() fills the members by position, so their order must match its initialiser list.
    int rt;
    // Index in the direction list: 0 is receive, 1 is transmit.
    int tr;
    int sa;
    bool modeMarker;
    // Runs from 1 to 32, where 32 stands for five zero bits in the word.
    int count;
    bool countEnabled;
    // List index, equal to the low five bits of the word, even while the list is disabled.
    int code;
    bool withData;
    // True only when the code list and the data box are both enabled.
    bool modeEnabled;
};

// Reads the widgets and not edit.value(), so a word that is stored correctly but shown wrongly
// still fails a test.
CmdView view_of(CmdWordFieldsEdit& edit)
{
    return {child<Num5BitEdit>(edit, "rtAddressEdit")->value(),
            child<QComboBox>(edit, "trCmBox")->currentIndex(),
            child<Num5BitEdit>(edit, "subAddressEdit")->value(),
            child<QCheckBox>(edit, "modeCmdChBox")->isChecked(),
            child<Num5BitEdit>(edit, "dataCntEdit")->value(),
            child<Num5BitEdit>(edit, "dataCntEdit")->isEnabled(),
            child<QComboBox>(edit, "modeCmdCmBox")->currentIndex(),
            child<QCheckBox>(edit, "modeCmdWithDataChBox")->isChecked(),
            child<QComboBox>(edit, "modeCmdCmBox")->isEnabled()
                && child<QCheckBox>(edit, "modeCmdWithDataChBox")->isEnabled()};
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row.
// Every test builds its own editor, so none depends on what another left behind.
class WordEditorsTest : public QObject {
    Q_OBJECT
private slots:
    void command_word_shows_its_fields_data();
    void command_word_shows_its_fields();
    void command_fields_offer_the_mode_codes();
    void mode_marker_sets_subaddress_31_and_cleared_subaddress_1();
    void mode_marker_click_that_changes_nothing_is_silent();
    void subaddress_0_or_31_switches_to_mode_widgets_data();
    void subaddress_0_or_31_switches_to_mode_widgets();
    void count_32_is_written_as_zero();
    void mode_code_sets_the_low_bits_and_the_data_box();
    void data_box_flips_bit_4();
    void address_and_direction_edits_keep_other_fields();
    void status_word_shows_flags_and_edits_bits();
    void status_word_boxes_stand_for_their_bits_data();
    void status_word_boxes_stand_for_their_bits();
    void content_views_follow_typed_hex_digits();
    void content_views_follow_every_view_data();
    void content_views_follow_every_view();
    void content_setter_updates_all_views_silently();
    void gap_in_a_word_field_keeps_the_digits_in_place_data();
    void gap_in_a_word_field_keeps_the_digits_in_place();
    void field_tabs_can_be_disabled();
};

void WordEditorsTest::command_word_shows_its_fields_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("rt");
    QTest::addColumn<int>("tr");
    QTest::addColumn<int>("sa");
    QTest::addColumn<bool>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("withData");
    // In binary the word is 00001 1 00000 00000. The same zero low bits show as count 32 and as
    // mode code 0, and subaddress 0 marks a mode command.
    QTest::newRow("0x0C00: mode code 0") << 0x0C00 << 1 << 1 << 0 << true << 32 << 0 << false;
    QTest::newRow("31 receive sa 3 count 2") << int(command_word(31, false, 3, 2)) << 31 << 0 << 3 << false << 2 << 2
                                             << false;
    // Splits into 10101 0 11110 01101, that is 21, 0, 30 and 13. Subaddress 30 sits next to the
    // special 31 but is an ordinary one.
    QTest::newRow("0xABCD") << 0xABCD << 21 << 0 << 30 << false << 13 << 13 << false;
    // Code 17 is 10001 in binary; its set bit 4 is what checks the data box.
    QTest::newRow("sa 31 code 17") << int(command_word(4, true, 31, 17)) << 4 << 1 << 31 << true << 17 << 17 << true;
}

void WordEditorsTest::command_word_shows_its_fields()
{
    QFETCH(int, word);
    QFETCH(bool, mode);
    CmdWordFieldsEdit edit;
    // Attached before setValue(), so the zero count at the end proves that loading a word emits
    // nothing.
    QSignalSpy modified(&edit, &CmdWordFieldsEdit::valueModified);
    edit.setValue(quint16(word));
    const CmdView view = view_of(edit);
    QTEST(view.rt, "rt");
    QTEST(view.tr, "tr");
    QTEST(view.sa, "sa");
    QCOMPARE(view.modeMarker, mode);
    QTEST(view.count, "count");
    QCOMPARE(view.countEnabled, !mode);
    QTEST(view.code, "code");
    QTEST(view.withData, "withData");
    QCOMPARE(view.modeEnabled, mode);
    // Loading must not alter the word on its way through the widgets: a shown count of 32 still
    // has to read back as zero bits.
    QCOMPARE(edit.value(), quint16(word));
    QCOMPARE(modified.count(), 0);
}

void WordEditorsTest::command_fields_offer_the_mode_codes()
{
    CmdWordFieldsEdit edit;
    auto* codes = child<QComboBox>(edit, "modeCmdCmBox");
    // One entry for each five-bit value, in order, so an index can be used directly as the code.
    // Entry 9, for instance, carries 01001 in its text.
    QCOMPARE(codes->count(), 32);
    QCOMPARE(codes->itemText(0), QStringLiteral("Принять управление интерфейсом"));
    QCOMPARE(codes->itemText(2), QStringLiteral("Передать ОС"));
    QCOMPARE(codes->itemText(5), QStringLiteral("Разблокироват передатчик"));
    QCOMPARE(codes->itemText(9), QStringLiteral("резерв (двоичн. 01001)"));
    QCOMPARE(codes->itemText(17), QStringLiteral("Синхронизация (с СД)"));
    QCOMPARE(codes->itemText(31), QStringLiteral("резерв (двоичн. 11111)"));
    auto* direction = child<QComboBox>(edit, "trCmBox");
    QCOMPARE(direction->itemText(0), QStringLiteral("прием данных"));
    QCOMPARE(direction->itemText(1), QStringLiteral("передача данных"));
}

void WordEditorsTest::mode_marker_sets_subaddress_31_and_cleared_subaddress_1()
{
    CmdWordFieldsEdit edit;
    edit.setValue(command_word(31, false, 3, 2));
    QSignalSpy modified(&edit, &CmdWordFieldsEdit::valueModified);
    auto* marker = child<QCheckBox>(edit, "modeCmdChBox");

    QTest::mouseClick(marker, Qt::LeftButton);
    // Setting the marker replaces only the subaddress, 3 by 31; the low bits keep their 2 and are
    // now read as a mode code.
    QCOMPARE(edit.value(), command_word(31, false, 31, 2));
    CmdView view = view_of(edit);
    QCOMPARE(view.sa, 31);
    QVERIFY(view.modeMarker);
    QVERIFY(!view.countEnabled);
    QVERIFY(view.modeEnabled);

    QTest::mouseClick(marker, Qt::LeftButton);
    QCOMPARE(edit.value(), command_word(31, false, 1, 2)); // 1, not the old 3
    view = view_of(edit);
    QCOMPARE(view.sa, 1);
    QVERIFY(view.countEnabled);
    QVERIFY(!view.modeEnabled);
    // One signal for each click, although a click changes several widgets at once.
    QCOMPARE(words(modified), (QList<quint16>{command_word(31, false, 31, 2), command_word(31, false, 1, 2)}));
}

void WordEditorsTest::mode_marker_click_that_changes_nothing_is_silent()
{
    CmdWordFieldsEdit edit;
    edit.setValue(command_word(2, false, 0, 5));
    QSignalSpy modified(&edit, &CmdWordFieldsEdit::valueModified);
    // Calls the slot directly, because a real click would first uncheck the box. Subaddress 0
    // already means a mode command, so it must stay 0 and not be rewritten to 31.
    QMetaObject::invokeMethod(&edit, "modeCmdChBox_clicked", Q_ARG(bool, true)); // already a mode command
    QCOMPARE(modified.count(), 0);
    QCOMPARE(edit.value(), command_word(2, false, 0, 5));
}

void WordEditorsTest::subaddress_0_or_31_switches_to_mode_widgets_data()
{
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("mode");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("31") << 31 << true;
    // An ordinary subaddress as the counter-case: the mode widgets must stay disabled.
    QTest::newRow("15") << 15 << false;
}

void WordEditorsTest::subaddress_0_or_31_switches_to_mode_widgets()
{
    QFETCH(int, typed);
    QFETCH(bool, mode);
    CmdWordFieldsEdit edit;
    edit.setValue(command_word(5, true, 7, 9));
    QSignalSpy modified(&edit, &CmdWordFieldsEdit::valueModified);
    QLineEdit* field = child<Num5BitEdit>(edit, "subAddressEdit")->lineEdit();
    // With the whole field selected, the typed digits replace the old 7 and are not added to it.
    field->selectAll();
    QTest::keyClicks(field, QString::number(typed));
    QCOMPARE(edit.value(), command_word(5, true, typed, 9));
    // Only the last signal is compared, since 31 and 15 take two key presses and the word may pass
    // through an intermediate value.
    QCOMPARE(modified.last().at(0).value<quint16>(), edit.value());
    const CmdView view = view_of(edit);
    QCOMPARE(view.modeMarker, mode);
    QCOMPARE(view.countEnabled, !mode);
    QCOMPARE(view.modeEnabled, mode);
}

void WordEditorsTest::count_32_is_written_as_zero()
{
    CmdWordFieldsEdit edit;
    // The low bits start at 31, one step below the top of the count range.
    edit.setValue(command_word(3, false, 4, 31));
    QSignalSpy modified(&edit, &CmdWordFieldsEdit::valueModified);
    auto* count = child<Num5BitEdit>(edit, "dataCntEdit");
    QTest::keyClick(count->lineEdit(), Qt::Key_Up); // 31 -> 32
    QCOMPARE(count->value(), 32);
    QCOMPARE(edit.value(), command_word(3, false, 4, 0));
    QCOMPARE(view_of(edit).code, 0); // the disabled combo box follows
    // 31 has bit 4 set and 0 has not, so the data box must have been cleared by this step.
    QVERIFY(!view_of(edit).withData);
    QCOMPARE(words(modified), QList<quint16>{command_word(3, false, 4, 0)});
    // The count field runs 1..32 and wraps past its top, so the low bits go from 0 to 1.
    QTest::keyClick(count->lineEdit(), Qt::Key_Up); // wraps to 1
    QCOMPARE(edit.value(), command_word(3, false, 4, 1));
}

void WordEditorsTest::mode_code_sets_the_low_bits_and_the_data_box()
{
    CmdWordFieldsEdit edit;
    edit.setValue(command_word(1, true, 31, 2));
    QSignalSpy modified(&edit, &CmdWordFieldsEdit::valueModified);
    auto* codes = child<QComboBox>(edit, "modeCmdCmBox");
    QVERIFY(codes->isEnabled());
    codes->setFocus();
    // Places the list one key press away from 17. A change made by code is not a user edit, so the
    // word must keep code 2 here, which the single recorded signal below confirms.
    codes->setCurrentIndex(16);
    QTest::keyClick(codes, Qt::Key_Down); // the user steps to 17: activated(17)
    QCOMPARE(edit.value(), command_word(1, true, 31, 17));
    const CmdView view = view_of(edit);
    QVERIFY(view.withData);
    // The count field is disabled for a mode command but still follows the low bits.
    QCOMPARE(view.count, 17);
    QCOMPARE(words(modified), QList<quint16>{command_word(1, true, 31, 17)});
}

void WordEditorsTest::data_box_flips_bit_4()
{
    CmdWordFieldsEdit edit;
    edit.setValue(command_word(1, false, 0, 2));
    QSignalSpy modified(&edit, &CmdWordFieldsEdit::valueModified);
    auto* withData = child<QCheckBox>(edit, "modeCmdWithDataChBox");
    QTest::mouseClick(withData, Qt::LeftButton);
    // Code 2 is 00010; setting bit 4 gives 10010, which is 18. The second click takes the 16 away
    // again.
    QCOMPARE(edit.value(), command_word(1, false, 0, 18));
    QCOMPARE(view_of(edit).code, 18);
    QCOMPARE(view_of(edit).count, 18);
    QTest::mouseClick(withData, Qt::LeftButton);
    QCOMPARE(edit.value(), command_word(1, false, 0, 2));
    QCOMPARE(modified.count(), 2);
}

void WordEditorsTest::address_and_direction_edits_keep_other_fields()
{
    CmdWordFieldsEdit edit;
    edit.setValue(command_word(9, true, 12, 7));
    QSignalSpy modified(&edit, &CmdWordFieldsEdit::valueModified);
    // Steps the terminal from 9 to 8; direction, subaddress and count must not move.
    QTest::keyClick(child<Num5BitEdit>(edit, "rtAddressEdit")->lineEdit(), Qt::Key_Down);
    QCOMPARE(edit.value(), command_word(8, true, 12, 7));
    auto* direction = child<QComboBox>(edit, "trCmBox");
    direction->setFocus();
    QTest::keyClick(direction, Qt::Key_Up); // to "прием данных"
    QCOMPARE(edit.value(), command_word(8, false, 12, 7));
    QCOMPARE(modified.count(), 2);
}

void WordEditorsTest::status_word_shows_flags_and_edits_bits()
{
    StatWordFieldsEdit edit;
    QSignalSpy modified(&edit, &StatWordFieldsEdit::valueModified);
    // The address bits hold 1 and, of the flags, only bit 0 is set.
    edit.setValue(0x0801);
    QCOMPARE(child<Num5BitEdit>(edit, "rtAddressEdit")->value(), 1);
    const QList<QCheckBox*> boxes = edit.findChildren<QCheckBox*>();
    // Eleven boxes, one for each of the bits 10 to 0 below the five address bits.
    QCOMPARE(boxes.size(), 11);
    // Checks every box, so a flag wired to a second bit would show up as checked.
    for (QCheckBox* box : boxes)
        QCOMPARE(box->isChecked(), box->objectName() == QLatin1String("terminalChBox"));
    QCOMPARE(modified.count(), 0);

    QTest::mouseClick(child<QCheckBox>(edit, "busyChBox"), Qt::LeftButton);
    // The busy flag is bit 3, so 8 is added to 0x0801.
    QCOMPARE(words(modified), QList<quint16>{0x0809});
    QTest::keyClick(child<Num5BitEdit>(edit, "rtAddressEdit")->lineEdit(), Qt::Key_Up);
    // The address goes from 1 to 2, which moves the upper bits from 0x0800 to 0x1000; both flags
    // stay set.
    QCOMPARE(edit.value(), quint16(0x1009));
    QCOMPARE(modified.count(), 2);
}

void WordEditorsTest::status_word_boxes_stand_for_their_bits_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("text");
    // The rows run from bit 10 down to bit 0 without a gap. The three reserve boxes are expected
    // to have an empty label.
    QTest::newRow("error") << QStringLiteral("errorChBox") << 10 << QStringLiteral("ошибка в сообщениии");
    QTest::newRow("instr") << QStringLiteral("instrChBox") << 9 << QStringLiteral("для ОС = 0");
    QTest::newRow("service") << QStringLiteral("srvReqChBox") << 8 << QStringLiteral("запрос обслуживания");
    QTest::newRow("reserve 1") << QStringLiteral("reserv1ChBox") << 7 << QString();
    QTest::newRow("reserve 2") << QStringLiteral("reserv2ChBox") << 6 << QString();
    QTest::newRow("reserve 3") << QStringLiteral("reserv3ChBox") << 5 << QString();
    QTest::newRow("broadcast") << QStringLiteral("broadcastChBox") << 4 << QStringLiteral("принята групповая команда");
    QTest::newRow("busy") << QStringLiteral("busyChBox") << 3 << QStringLiteral("абонент занят");
    QTest::newRow("subsystem") << QStringLiteral("subsysChBox") << 2 << QStringLiteral("неисправность абонента");
    QTest::newRow("dynamic bus control") << QStringLiteral("dynBCAcceptChBox") << 1
                                         << QStringLiteral("принято управление интерфейсом");
    QTest::newRow("terminal") << QStringLiteral("terminalChBox") << 0 << QStringLiteral("неисправность ОУ");
}

void WordEditorsTest::status_word_boxes_stand_for_their_bits()
{
    QFETCH(QString, box);
    QFETCH(int, bit);
    StatWordFieldsEdit edit;
    auto* flag = edit.findChild<QCheckBox*>(box);
    // A missing box fails only this row, whereas child() would end the whole run.
    QVERIFY(flag);
    QTEST(flag->text(), "text");
    // Address 31 fills the upper five bits. After the click exactly 0xF800 must remain, so the box
    // has to clear its own bit and no other.
    edit.setValue(0xF800 | quint16(1u << bit));
    QVERIFY(flag->isChecked());
    QSignalSpy modified(&edit, &StatWordFieldsEdit::valueModified);
    flag->click(); // the reserve boxes have no text to click on
    QCOMPARE(words(modified), QList<quint16>{0xF800});
}

void WordEditorsTest::content_views_follow_typed_hex_digits()
{
    WordContentEdit edit;
    QSignalSpy modified(&edit, &WordContentEdit::valueModified);
    auto* hex = child<HexWordEdit>(edit, "hexWordEdit");
    hex->setCursorPosition(0);
    QTest::keyClicks(hex, QStringLiteral("ABCD"));
    // Each digit overwrites one place from the left, and the places not yet reached keep their
    // zeros: A gives 0xA000, then B gives 0xAB00.
    QCOMPARE(words(modified), (QList<quint16>{0xA000, 0xAB00, 0xABC0, 0xABCD}));
    QCOMPARE(edit.value(), quint16(0xABCD));
    QCOMPARE(child<BinWordEdit>(edit, "binWordEdit")->text(), QStringLiteral("1010101111001101"));
    auto& fields = *child<CmdWordFieldsEdit>(edit, "cmdWordEdit");
    const CmdView view = view_of(fields);
    QCOMPARE(view.rt, 21);
    QCOMPARE(view.tr, 0);
    QCOMPARE(view.sa, 30);
    QCOMPARE(view.count, 13);
    // The capitals show that the hex field is not refilled from the word while it is being typed
    // in; setValue() writes the same word as "abcd".
    QCOMPARE(hex->text(), QStringLiteral("ABCD")); // the typing view is left as typed
    QCOMPARE(hex->cursorPosition(), 4);
}

void WordEditorsTest::content_views_follow_every_view_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("binary") << QStringLiteral("binary");
    QTest::newRow("command fields") << QStringLiteral("command");
    QTest::newRow("status fields") << QStringLiteral("status");
}

void WordEditorsTest::content_views_follow_every_view()
{
    QFETCH(QString, view);
    WordContentEdit edit;
    edit.setValue(0x0820); // terminal 1, subaddress 1, count 32
    QSignalSpy modified(&edit, &WordContentEdit::valueModified);
    auto* hex = child<HexWordEdit>(edit, "hexWordEdit");
    auto* binary = child<BinWordEdit>(edit, "binWordEdit");
    auto* command = child<CmdWordFieldsEdit>(edit, "cmdWordEdit");
    auto* status = child<StatWordFieldsEdit>(edit, "statWordEdit");
    if (view == QLatin1String("binary")) {
        // The binary field has 16 places with bit 15 on the left, so cursor position 15 stands
        // before bit 0.
        binary->setCursorPosition(15);
        QTest::keyClicks(binary, QStringLiteral("1"));
    } else if (view == QLatin1String("command")) {
        QTest::keyClick(child<Num5BitEdit>(*command, "dataCntEdit")->lineEdit(), Qt::Key_Up); // 32 wraps to 1
    } else {
        // The terminal fault flag is bit 0 of the status word, the same bit that the other two
        // branches change.
        QTest::mouseClick(child<QCheckBox>(*status, "terminalChBox"), Qt::LeftButton);
    }
    // All three routes set bit 0 of 0x0820, so one set of expectations fits every row.
    QCOMPARE(edit.value(), quint16(0x0821));
    QCOMPARE(modified.last().at(0).value<quint16>(), quint16(0x0821));
    // All four views are compared, including the one that made the edit.
    QCOMPARE(hex->value(), 0x0821);
    QCOMPARE(binary->value(), 0x0821);
    QCOMPARE(command->value(), quint16(0x0821));
    QCOMPARE(status->value(), quint16(0x0821));
}

void WordEditorsTest::content_setter_updates_all_views_silently()
{
    WordContentEdit edit;
    // Attached before setValue(): one call refreshes four views, and none of them may pass its
    // update on as a user edit.
    QSignalSpy modified(&edit, &WordContentEdit::valueModified);
    edit.setValue(0xABCD);
    QCOMPARE(child<HexWordEdit>(edit, "hexWordEdit")->text(), QStringLiteral("abcd"));
    QCOMPARE(child<BinWordEdit>(edit, "binWordEdit")->value(), 0xABCD);
    QCOMPARE(child<CmdWordFieldsEdit>(edit, "cmdWordEdit")->value(), quint16(0xABCD));
    QCOMPARE(child<StatWordFieldsEdit>(edit, "statWordEdit")->value(), quint16(0xABCD));
    QCOMPARE(modified.count(), 0);
}

// A deleted digit leaves a blank in the masked text: it reads as 0 where it stands, while
// blanks after the last digit are places not typed (a digit typed over the whole word is
// that number). Once the user leaves the field every view shows the one word the editor holds.
void WordEditorsTest::gap_in_a_word_field_keeps_the_digits_in_place_data()
{
    QTest::addColumn<QString>("view");   // "hex" or "binary"
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("cursor");     // -1: all selected
    QTest::addColumn<int>("key");        // a key pressed at the cursor, or 0
    QTest::addColumn<QString>("typed");  // then typed
    QTest::addColumn<QString>("shown");  // the field's text while it has the focus
    QTest::addColumn<int>("leave");      // Tab or Return
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("binary");
    QTest::addColumn<int>("rt");
    // Delete at position 1 removes the b. The blank lies before other digits, so it reads as 0 in
    // place: 0xA0CD, whose top five bits 10100 give terminal 20.
    QTest::newRow("hex, second digit deleted") << "hex" << 0xABCD << 1 << int(Qt::Key_Delete) << "" << "a cd"
                                               << int(Qt::Key_Tab) << 0xA0CD << "a0cd" << "1010000011001101" << 20;
    // Backspace at position 2 removes the same digit from the other side, so the result must match
    // the row above.
    QTest::newRow("hex, backspace in the middle") << "hex" << 0xABCD << 2 << int(Qt::Key_Backspace) << "" << "a cd"
                                                  << int(Qt::Key_Return) << 0xA0CD << "a0cd" << "1010000011001101"
                                                  << 20;
    // Digits followed only by blanks spell the number, as in every masked number field.
    QTest::newRow("hex, last digit deleted") << "hex" << 0x1234 << 4 << int(Qt::Key_Backspace) << "" << "123 "
                                             << int(Qt::Key_Tab) << 0x0123 << "0123" << "0000000100100011" << 0;
    // The blanks here follow the last digit, so they count as nothing: 12 is 0x0012 and not
    // 0x1200.
    QTest::newRow("hex, all selected and 12 typed") << "hex" << 0xABCD << -1 << 0 << "12" << "12  "
                                                    << int(Qt::Key_Tab) << 0x0012 << "0012" << "0000000000010010"
                                                    << 0;
    QTest::newRow("hex, all selected and a typed") << "hex" << 0xABCD << -1 << 0 << "a" << "a   "
                                                   << int(Qt::Key_Return) << 0x000A << "000a" << "0000000000001010"
                                                   << 0;
    // Position 8 from the left is bit 7. It was 1 and the blank reads as 0, so the low byte goes
    // from 0xA5 to 0x25.
    QTest::newRow("binary, bit 7 deleted") << "binary" << 0xA5A5 << 8 << int(Qt::Key_Delete) << ""
                                           << "10100101 0100101" << int(Qt::Key_Tab) << 0xA525 << "a525"
                                           << "1010010100100101" << 20;
    // The blank is at the end, so the 15 remaining digits form the number. The word is shifted
    // right by one bit, from 0xA5A5 to 0x52D2.
    QTest::newRow("binary, backspace at the end") << "binary" << 0xA5A5 << 16 << int(Qt::Key_Backspace) << ""
                                                  << "101001011010010 " << int(Qt::Key_Return) << 0x52D2 << "52d2"
                                                  << "0101001011010010" << 10;
    QTest::newRow("binary, all selected and 11 typed") << "binary" << 0xA5A5 << -1 << 0 << "11"
                                                       << "11              " << int(Qt::Key_Return) << 0x0003
                                                       << "0003" << "0000000000000011" << 0;
}

void WordEditorsTest::gap_in_a_word_field_keeps_the_digits_in_place()
{
    QFETCH(QString, view);
    QFETCH(int, start);
    QFETCH(int, cursor);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, leave);
    QFETCH(int, word);
    QFETCH(QString, hex);
    QFETCH(QString, binary);
    QFETCH(int, rt);

    // The editor in a window with one more field, which the Tab key moves to.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Created without a parent; adding it to the layout makes the window its owner, so it is
    // destroyed together with the window.
    auto* edit = new WordContentEdit;
    auto* next = new QLineEdit;
    column->addWidget(edit);
    column->addWidget(next);
    edit->setValue(quint16(start));
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus needs an active window. Without this wait the focus check and the Tab step
    // below could fail for no fault of the editor.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy modified(edit, &WordContentEdit::valueModified);
    auto* hexField = child<HexWordEdit>(*edit, "hexWordEdit");
    auto* binField = child<BinWordEdit>(*edit, "binWordEdit");
    // The two fields have different classes, so one side is cast to the shared base to give the
    // conditional a single type.
    IntEdit* field = view == QLatin1String("hex") ? static_cast<IntEdit*>(hexField) : binField;
    field->setFocus();
    QVERIFY(field->hasFocus());
    if (cursor < 0)
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    else
        field->setCursorPosition(cursor);
    // A key of 0 means that the row presses nothing here and relies on the typed text alone.
    if (key)
        QTest::keyClick(field, Qt::Key(key));
    QTest::keyClicks(field, typed);
    // displayText() keeps the blanks of the mask, while text() would drop them and hide where the
    // gap is.
    QCOMPARE(field->displayText(), shown);
    // While the user is still in the field, the word already reads the blank as 0.
    QCOMPARE(int(edit->value()), word);
    QCOMPARE(modified.last().at(0).value<quint16>(), quint16(word));

    // Return ends the editing without leaving the field, and Tab moves on to the next field; the
    // focus check therefore applies to Tab only.
    QTest::keyClick(field, Qt::Key(leave));
    if (leave == Qt::Key_Tab)
        QVERIFY(!field->hasFocus());
    QCOMPARE(int(edit->value()), word);
    // The edited field is now rewritten as well: "a cd" becomes "a0cd", although the word itself
    // has not changed since the typing.
    QCOMPARE(hexField->displayText(), hex);
    QCOMPARE(binField->displayText(), binary);
    QCOMPARE(hexField->value(), word);
    QCOMPARE(binField->value(), word);
    QCOMPARE(view_of(*child<CmdWordFieldsEdit>(*edit, "cmdWordEdit")).rt, rt);
    QCOMPARE(int(child<StatWordFieldsEdit>(*edit, "statWordEdit")->value()), word);
    QCOMPARE(modified.last().at(0).value<quint16>(), quint16(word));
}

void WordEditorsTest::field_tabs_can_be_disabled()
{
    WordContentEdit edit;
    auto* tabs = child<QTabWidget>(edit, "tabWidget");
    QCOMPARE(tabs->tabText(0), QStringLiteral("командного слова"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("ответного слова"));
    QCOMPARE(tabs->currentIndex(), 0);
    edit.setFieldTabsDisabled(true);
    QVERIFY(edit.fieldTabsDisabled());
    // The field editors inside the pages are disabled, not the tabs, so both pages can still be
    // opened and read.
    QVERIFY(!child<CmdWordFieldsEdit>(edit, "cmdWordEdit")->isEnabled());
    QVERIFY(!child<StatWordFieldsEdit>(edit, "statWordEdit")->isEnabled());
    QVERIFY(tabs->isTabEnabled(1));
    // The hex field lies outside the switch, so the word can still be edited there.
    QVERIFY(child<HexWordEdit>(edit, "hexWordEdit")->isEnabled());
    edit.setFieldTabsDisabled(false);
    QVERIFY(child<CmdWordFieldsEdit>(edit, "cmdWordEdit")->isEnabled());
}

TAVRIN_TEST_MAIN(WordEditorsTest)
#include "tst_word_editors.moc"

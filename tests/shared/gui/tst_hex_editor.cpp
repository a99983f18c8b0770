/*
 * Drives a HexEditor with synthetic key, mouse, focus and paint events, then checks the words in
 * memory, the cursor cell, the signals and the painted pixels. The editor works on a block of
 * words the test owns, so a typed digit is read back from that block with no save step between.
 * Positions are (column, row), where a row holds sixteen digits, that is four words. The pixel
 * helpers repeat the editor's layout arithmetic, so new margins or cell widths there must be
 * copied here. The last tests cover the fill panel and the multi-buffer bar through their child
 * widgets and signals.
 */
#include "shared/gui/hex_editor.h"
#include "shared/gui/hex_editor_panel.h"
#include "shared/gui/hexeditor_multibuf.h"
#include "tests/support/test_main.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <vector>

namespace {

// Words the caller owns, shared with the editor the way windows hand their buffers over.
struct Words {
    explicit Words(std::vector<quint16> initial) : block(std::make_shared<std::vector<quint16>>(std::move(initial))) {}
    // Uses shared_ptr's aliasing constructor: the result points at the first word but shares
    // ownership of the whole vector. Whoever keeps a copy keeps the vector alive; a weak reference
    // to it expires when the last owner goes.
    std::shared_ptr<quint16> pointer() const { return {block, block->data()}; }
    unsigned count() const { return unsigned(block->size()); }
    // vector::at checks the index, so a wrong one throws instead of reading past the block.
    quint16 at(int i) const { return block->at(i); }

    // No member resizes the vector after construction. Growing it could move the words and leave a
    // pointer handed out earlier dangling.
    std::shared_ptr<std::vector<quint16>> block;
};

// Moves the cursor to (column, row) from the first digit with arrow keys.
void go_to(HexEditor& editor, int column, int row)
{
    // Rows go first, while the cursor is at column 0, which exists in a short last row too. With
    // six words, going right to column 12 first and then down would end at column 7. The walk
    // counts from (0, 0), where setBuffer leaves the cursor.
    for (int r = 0; r < row; ++r)
        QTest::keyClick(&editor, Qt::Key_Down);
    for (int c = 0; c < column; ++c)
        QTest::keyClick(&editor, Qt::Key_Right);
}

// Packs the column as x and the row as y, so one QCOMPARE checks both and prints both when it
// fails.
QPoint cursor(const HexEditor& editor)
{
    return {editor.cursorColumn(), editor.cursorRow()};
}

// Paints the widget without showing it. The image has the widget's own size, so widget coordinates
// serve directly as pixel coordinates, and RGB32 has no transparency to disturb a comparison with
// opaque Qt colours.
QImage rendered(HexEditor& editor)
{
    QImage image(editor.size(), QImage::Format_RGB32);
    editor.render(&image);
    return image;
}

// Where a digit cell lies, as the editor lays its rows out.
QPoint cell_centre(const HexEditor& editor, int column, int row)
{
    // A cell is as wide as the widest of the blank and the sixteen digits, so columns line up in a
    // proportional font as well.
    const QFontMetrics metrics = editor.fontMetrics();
    int width = metrics.horizontalAdvance(QLatin1Char(' '));
    for (const QChar c : QStringLiteral("0123456789ABCDEF"))
        width = std::max(width, metrics.horizontalAdvance(c));
    // column / 4 adds one blank cell per word already passed. With cells 8 pixels wide, column 5
    // is the sixth cell counting from 0, and its centre is 4 + 8 * 6 + 4 = 56. Vertically the
    // point is 2 pixels below the top of the row, not in its middle.
    return {4 + width * (column + column / 4) + width / 2, 4 + row * metrics.lineSpacing() + 2};
}

// A point inside a cell's cursor block that no digit covers: its left edge.
QPoint cell_edge(const HexEditor& editor, int column, int row)
{
    // Half the distance to the next centre leads back to the left edge: with 8 pixel cells, column
    // 1 has its centre at 16, the next is at 24, and the edge is at 12. This holds for a column
    // whose right neighbour is in the same word; after a word's last digit the blank doubles the
    // distance.
    const QPoint centre = cell_centre(editor, column, row);
    const QPoint next = cell_centre(editor, column + 1, row);
    return {centre.x() - (next.x() - centre.x()) / 2, centre.y()};
}

} // namespace

// Qt Test runs the private slots as test functions and calls a slot ending in _data first, to fill
// the table for its namesake. The class has no fields and no init or cleanup slot, so a test
// depends on nothing an earlier one left behind.
class HexEditorTest : public QObject {
    Q_OBJECT
private slots:
    void typed_digit_sets_nibble_marks_modified_once_and_moves();
    void letters_need_no_modifier_data();
    void letters_need_no_modifier();
    void backspace_and_delete_clear_digits();
    void cursor_stays_inside_six_words_data();
    void cursor_stays_inside_six_words();
    void click_puts_cursor_on_a_digit_data();
    void click_puts_cursor_on_a_digit();
    void read_only_moves_but_writes_nothing();
    void return_finishes_only_while_modified();
    void leaving_by_tab_or_click_finishes_a_modified_edit_data();
    void leaving_by_tab_or_click_finishes_a_modified_edit();
    void empty_buffer_paints_white_and_takes_no_digits();
    void buffer_that_goes_away_detaches_the_editor();
    void new_buffer_clears_modified_and_cursor();
    void size_follows_size_mode_data();
    void size_follows_size_mode();
    void paints_cursor_digits_and_modified_mark();

    void panel_requests_a_fill_data();
    void panel_requests_a_fill();
    void panel_reads_a_deleted_digit_of_the_start_as_0_data();
    void panel_reads_a_deleted_digit_of_the_start_as_0();
    void multibuffer_bar_counts_and_selects_buffers();
};

// Column 0 is the highest nibble of word 0, so "a" turns 0x1234 into 0xA234 and leaves the other
// three digits alone. The cursor then steps right, which is why a run of keys fills successive
// digits.
void HexEditorTest::typed_digit_sets_nibble_marks_modified_once_and_moves()
{
    Words words({0x1234, 0x5678});
    HexEditor editor;
    editor.setBuffer(words.pointer(), words.count());
    // Installed after setBuffer, which emits isModifiedChanged itself and would spoil the count.
    QSignalSpy modified(&editor, &HexEditor::isModifiedChanged);
    QTest::keyClicks(&editor, QStringLiteral("a"));
    QCOMPARE(words.at(0), quint16(0xA234));
    QVERIFY(editor.isModified());
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).toBool(), true);
    QCOMPARE(cursor(editor), QPoint(1, 0));
    // The editor is already modified, so this digit changes the word but must not emit the signal
    // again.
    QTest::keyClicks(&editor, QStringLiteral("5"));
    QCOMPARE(words.at(0), quint16(0xA534));
    QCOMPARE(modified.count(), 1);
    // "f" and "0" fill columns 2 and 3 and complete 0xA5F0; "e" lands in column 4, the top nibble
    // of word 1, and makes 0x5678 into 0xE678.
    QTest::keyClicks(&editor, QStringLiteral("f0e")); // on into the next word
    QCOMPARE(words.at(0), quint16(0xA5F0));
    QCOMPARE(words.at(1), quint16(0xE678));
}

// Each row gives the modifiers and text of one key press and the word expected from a start of
// 0x0000. An accepted digit goes into the top nibble, so 7 gives 0x7000.
void HexEditorTest::letters_need_no_modifier_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("word");
    // Shift or Control held down makes the press no digit, even though its text is one. Caps Lock
    // differs: it brings an upper-case letter with no modifier and is accepted.
    QTest::newRow("shift A") << int(Qt::ShiftModifier) << QStringLiteral("A") << 0x0000;
    QTest::newRow("control a") << int(Qt::ControlModifier) << QStringLiteral("a") << 0x0000;
    QTest::newRow("caps lock A") << int(Qt::NoModifier) << QStringLiteral("A") << 0xA000;
    // Digits from the numeric pad carry KeypadModifier, so a plain test for "no modifiers" would
    // wrongly refuse them.
    QTest::newRow("keypad 7") << int(Qt::KeypadModifier) << QStringLiteral("7") << 0x7000;
    QTest::newRow("g is no digit") << int(Qt::NoModifier) << QStringLiteral("g") << 0x0000;
}

void HexEditorTest::letters_need_no_modifier()
{
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    Words words({0x0000});
    HexEditor editor;
    editor.setBuffer(words.pointer(), words.count());
    // The key code is Key_A in every row, whatever the text says. The keypad row can pass only if
    // the editor takes the digit from the event's text and not from its key code.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(&editor, &press);
    QTEST(int(words.at(0)), "word");
    // The flag must be set exactly when a digit was written. A non-zero word can stand for that
    // because no row types the digit 0.
    QCOMPARE(editor.isModified(), words.at(0) != 0);
}

// Backspace steps left and then clears the digit it arrives at, while Delete clears the digit
// under the cursor and stays. From column 5, Backspace goes to column 4 and makes word 1 0x0FFF;
// after Right, Delete clears column 5 and gives 0x00FF. Digits to the right are not pulled along.
void HexEditorTest::backspace_and_delete_clear_digits()
{
    Words words({0xFFFF, 0xFFFF});
    HexEditor editor;
    editor.setBuffer(words.pointer(), words.count());
    go_to(editor, 5, 0);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QCOMPARE(cursor(editor), QPoint(4, 0));
    QCOMPARE(words.at(1), quint16(0x0FFF));
    QTest::keyClick(&editor, Qt::Key_Right);
    QTest::keyClick(&editor, Qt::Key_Delete);
    QCOMPARE(cursor(editor), QPoint(5, 0));
    QCOMPARE(words.at(1), quint16(0x00FF));
    // Word 0 proves that stepping back stopped at the word's first digit and touched nothing
    // before it.
    QCOMPARE(words.at(0), quint16(0xFFFF));
}

// Six words fill row 0, columns 0 to 15, and half of row 1, columns 0 to 7, so (7, 1) is the last
// digit there is.
void HexEditorTest::cursor_stays_inside_six_words_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("right at the last digit") << QPoint(7, 1) << int(Qt::Key_Right) << QPoint(7, 1);
    // Column 12 does not exist in the short row, so the cursor goes to the last digit instead of
    // refusing the move.
    QTest::newRow("down beyond the last word") << QPoint(12, 0) << int(Qt::Key_Down) << QPoint(7, 1);
    QTest::newRow("down in the last row") << QPoint(3, 1) << int(Qt::Key_Down) << QPoint(3, 1);
    // Left and Right treat the digits as one line across rows, so they cross a row's end; Up and
    // Down do not wrap.
    QTest::newRow("right at a row's end") << QPoint(15, 0) << int(Qt::Key_Right) << QPoint(0, 1);
    QTest::newRow("left at a row's start") << QPoint(0, 1) << int(Qt::Key_Left) << QPoint(15, 0);
    QTest::newRow("left at the first digit") << QPoint(0, 0) << int(Qt::Key_Left) << QPoint(0, 0);
    QTest::newRow("up in the first row") << QPoint(9, 0) << int(Qt::Key_Up) << QPoint(9, 0);
    QTest::newRow("up keeps the column") << QPoint(6, 1) << int(Qt::Key_Up) << QPoint(6, 0);
}

void HexEditorTest::cursor_stays_inside_six_words()
{
    QFETCH(QPoint, start);
    QFETCH(int, key);
    Words words(std::vector<quint16>(6, 0));
    HexEditor editor;
    editor.setBuffer(words.pointer(), words.count());
    go_to(editor, start.x(), start.y());
    // Checks the starting point by itself, so a failed walk is not mistaken for a wrong reaction
    // to the key under test.
    QCOMPARE(cursor(editor), start);
    QTest::keyClick(&editor, Qt::Key(key));
    QTEST(cursor(editor), "end");
}

// The x position counts character cells, blanks included: word 0 takes cells 0 to 3, the blank
// cell 4, word 1 cells 5 to 8, the next blank cell 9, and word 2 starts at cell 10. Cell 11 is
// therefore digit column 9.
void HexEditorTest::click_puts_cursor_on_a_digit_data()
{
    QTest::addColumn<int>("cellX"); // in character cells from the left margin
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("words");
    QTest::addColumn<QPoint>("end");
    // A click on a blank goes to the digit after it.
    QTest::newRow("blank between word 0 and 1") << 4 << 0 << 8 << QPoint(4, 0);
    QTest::newRow("second digit of word 2") << 11 << 0 << 8 << QPoint(9, 0);
    // A row is 19 cells wide, 16 digits and 3 blanks, so cell 30 lies past its end and the row's
    // last digit is taken.
    QTest::newRow("right of a full row") << 30 << 1 << 8 << QPoint(15, 1);
    QTest::newRow("below the last row") << 2 << 6 << 8 << QPoint(2, 1);
    // Cell 14 would be column 12 in a full row, but with six words row 1 ends at column 7.
    QTest::newRow("beyond the last word") << 14 << 1 << 6 << QPoint(7, 1);
}

void HexEditorTest::click_puts_cursor_on_a_digit()
{
    QFETCH(int, cellX);
    QFETCH(int, row);
    QFETCH(int, words);
    Words buffer(std::vector<quint16>(size_t(words), 0));
    HexEditor editor;
    editor.setBuffer(buffer.pointer(), buffer.count());
    const QPoint firstDigit = cell_centre(editor, 0, 0);
    // Taken from columns 0 and 1, which have no blank between them, so the difference is one cell.
    // cell_centre cannot give the click point itself, because it skips the blanks that some rows
    // aim at.
    const int cellWidth = (cell_centre(editor, 1, 0) - firstDigit).x();
    const QPoint at(firstDigit.x() + cellX * cellWidth, firstDigit.y() + row * editor.fontMetrics().lineSpacing());
    QTest::mouseClick(&editor, Qt::LeftButton, Qt::NoModifier, at);
    QTEST(cursor(editor), "end");
    // No row of the table ends at (0, 0), so a right click there that moved the cursor would be
    // noticed.
    QTest::mouseClick(&editor, Qt::RightButton, Qt::NoModifier, firstDigit); // only the left button moves it
    QTEST(cursor(editor), "end");
}

// Read-only blocks writing, not navigation: the arrow still moves the cursor, while digits,
// Delete, Backspace and Return change neither words, flag nor cursor and emit nothing.
void HexEditorTest::read_only_moves_but_writes_nothing()
{
    Words words({0x1111, 0x2222});
    HexEditor editor;
    editor.setBuffer(words.pointer(), words.count());
    editor.setReadOnly(true);
    QSignalSpy modified(&editor, &HexEditor::isModifiedChanged);
    QSignalSpy finished(&editor, &HexEditor::editingFinished);
    QTest::keyClick(&editor, Qt::Key_Right);
    QCOMPARE(cursor(editor), QPoint(1, 0));
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    QTest::keyClick(&editor, Qt::Key_Delete);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(cursor(editor), QPoint(1, 0)); // digits and Backspace do not move it either
    QCOMPARE(words.at(0), quint16(0x1111));
    QCOMPARE(words.at(1), quint16(0x2222));
    QVERIFY(!editor.isModified());
    QCOMPARE(modified.count(), 0);
    QCOMPARE(finished.count(), 0);

    // The editor was never shown; giving it its hint's size makes sure the cell examined below
    // lies inside the image.
    editor.resize(editor.sizeHint());
    const QImage image = rendered(editor);
    QCOMPARE(image.pixelColor(cell_edge(editor, 1, 0)), QColor(Qt::white)); // no cursor block
    // Turning read-only off brings the block back at the cell where the cursor already was. Grey
    // is its colour here, with no setCursorColor call made.
    editor.setReadOnly(false);
    QCOMPARE(rendered(editor).pixelColor(cell_edge(editor, 1, 0)), QColor(Qt::gray));
}

// Return and Enter emit editingFinished as long as the modified flag is set, and emitting does not
// clear it. The first Return finds an unmodified editor and gives 0, the next two keys bring the
// count to 2, and after setModified(false) it stays there.
void HexEditorTest::return_finishes_only_while_modified()
{
    Words words({0});
    HexEditor editor;
    editor.setBuffer(words.pointer(), words.count());
    QSignalSpy finished(&editor, &HexEditor::editingFinished);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(finished.count(), 0);
    QTest::keyClicks(&editor, QStringLiteral("1"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClick(&editor, Qt::Key_Enter);
    QCOMPARE(finished.count(), 2); // until the caller clears the flag
    editor.setModified(false);
    QTest::keyClick(&editor, Qt::Key_Return);
    QCOMPARE(finished.count(), 2);
}

// The focus reason decides whether the edit ends. Tab, Backtab, a click and OtherFocusReason end
// it; a pop-up or a switch to another window does not, since the user may come back to the same
// edit. An unmodified editor has nothing to finish.
void HexEditorTest::leaving_by_tab_or_click_finishes_a_modified_edit_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("finished");
    QTest::newRow("tab, modified") << int(Qt::TabFocusReason) << true << 1;
    QTest::newRow("backtab, modified") << int(Qt::BacktabFocusReason) << true << 1;
    QTest::newRow("click, modified") << int(Qt::MouseFocusReason) << true << 1;
    QTest::newRow("tab, unmodified") << int(Qt::TabFocusReason) << false << 0;
    QTest::newRow("pop-up, modified") << int(Qt::PopupFocusReason) << true << 0;
    QTest::newRow("other window, modified") << int(Qt::ActiveWindowFocusReason) << true << 0;
    // A command (a tool bar button, a key) takes the focus away to end the edit.
    QTest::newRow("command, modified") << int(Qt::OtherFocusReason) << true << 1;
}

// Focus events are sent by hand, so no window has to be shown or become active and the reason can
// be chosen freely. No buffer is set either: the modified flag alone decides.
void HexEditorTest::leaving_by_tab_or_click_finishes_a_modified_edit()
{
    QFETCH(int, reason);
    QFETCH(bool, modified);
    HexEditor editor;
    editor.setModified(modified);
    QSignalSpy finished(&editor, &HexEditor::editingFinished);
    QSignalSpy focus(&editor, &HexEditor::focusChanged);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&editor, &in);
    QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
    QApplication::sendEvent(&editor, &out);
    QTEST(int(finished.count()), "finished");
    // focusChanged comes for both events in every row, also where the edit is not finished.
    QCOMPARE(focus.count(), 2);
    QCOMPARE(focus.at(0).at(0).toBool(), true);
    QCOMPARE(focus.at(1).at(0).toBool(), false);
    QCOMPARE(editor.isModified(), modified); // the receiver clears it
}

// With a count of 0 there is no digit for the cursor to stand on, so typing and Down must leave it
// at (0, 0), emit nothing and paint neither a cursor block nor a modified mark.
void HexEditorTest::empty_buffer_paints_white_and_takes_no_digits()
{
    Words words({});
    HexEditor editor;
    editor.setBuffer(words.pointer(), words.count());
    QSignalSpy modified(&editor, &HexEditor::isModifiedChanged);
    QTest::keyClicks(&editor, QStringLiteral("12ab"));
    QTest::keyClick(&editor, Qt::Key_Down);
    QCOMPARE(cursor(editor), QPoint(0, 0));
    QCOMPARE(modified.count(), 0);
    const QImage image = rendered(editor);
    // Goes over the whole image, since a stray mark could be anywhere; the first pixel that
    // differs ends the test.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));
}

void HexEditorTest::buffer_that_goes_away_detaches_the_editor()
{
    HexEditor editor;
    {
        // The block dies with this scope. The count can fall to 0 afterwards only if the editor
        // holds no owning reference to the words, so the caller must keep them alive for as long
        // as they are to be edited.
        Words words({0x1234, 0x5678});
        editor.setBuffer(words.pointer(), words.count());
        QCOMPARE(editor.wordCount(), 2u);
    }
    // No call told the editor that its words had gone; it has to find out when asked. Typing,
    // deleting and painting below must cope with the same state.
    QCOMPARE(editor.wordCount(), 0u);
    QSignalSpy modified(&editor, &HexEditor::isModifiedChanged);
    QTest::keyClicks(&editor, QStringLiteral("ff"));
    QTest::keyClick(&editor, Qt::Key_Delete);
    QCOMPARE(modified.count(), 0);
    rendered(editor); // paints without the words
    // A count without a pointer is worth nothing: the editor reports 0 words, not 5.
    editor.setBuffer(nullptr, 5);
    QCOMPARE(editor.wordCount(), 0u);
}

// Handing over a buffer starts a fresh edit: the modified flag is cleared, the cursor goes back to
// (0, 0) and isModifiedChanged(false) is emitted.
void HexEditorTest::new_buffer_clears_modified_and_cursor()
{
    Words first({1, 2, 3, 4, 5});
    Words second({9});
    HexEditor editor;
    editor.setBuffer(first.pointer(), first.count());
    // Row 1 starts with word 4, so column 2 is its third digit, and typing 7 turns 0x0005 into
    // 0x0075.
    go_to(editor, 2, 1);
    QTest::keyClicks(&editor, QStringLiteral("7"));
    QVERIFY(editor.isModified());
    QSignalSpy modified(&editor, &HexEditor::isModifiedChanged);
    editor.setBuffer(second.pointer(), second.count());
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).toBool(), false);
    QVERIFY(!editor.isModified());
    QCOMPARE(cursor(editor), QPoint(0, 0));
    // The same buffer again, with the flag already clear, still emits. Receivers must not take the
    // signal as proof that the flag changed.
    editor.setBuffer(second.pointer(), second.count()); // emitted every time
    QCOMPARE(modified.count(), 2);
    // Changing buffers does not undo the edit: the digit was written into the first block when it
    // was typed.
    QCOMPARE(first.at(4), quint16(0x0075));
}

// Mode 0 shows 8 rows whatever the count, even for 64 words, which fill 16. Mode 1 shows the rows
// the words need, so 6 words give 2. Mode 2 grows with the words but does not go below 8.
void HexEditorTest::size_follows_size_mode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    QTest::newRow("mode 0, 6 words") << 0 << 6 << 8;
    QTest::newRow("mode 0, 64 words") << 0 << 64 << 8;
    QTest::newRow("mode 1, 6 words") << 1 << 6 << 2;
    QTest::newRow("mode 2, 6 words") << 2 << 6 << 8;
    QTest::newRow("mode 2, 64 words") << 2 << 64 << 16;
}

void HexEditorTest::size_follows_size_mode()
{
    QFETCH(int, mode);
    QFETCH(int, count);
    QFETCH(int, rows);
    Words words(std::vector<quint16>(size_t(count), 0));
    HexEditor editor;
    editor.setSizeMode(mode);
    editor.setBuffer(words.pointer(), words.count());
    const int lineSpacing = editor.fontMetrics().lineSpacing();
    // The extra 8 pixels are margins: 4 above the first row, as cell_centre assumes, and 4 below
    // the last.
    QCOMPARE(editor.sizeHint().height(), rows * lineSpacing + 8);
    QCOMPARE(editor.size(), editor.sizeHint()); // fixed to the hint
    // A row is 16 digits and 3 blanks between words, 19 cells, and the margins come on top.
    QVERIFY(editor.sizeHint().width() > 19 * editor.fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

// Samples single pixels where one thing alone can be painted: the left edge of the cursor cell,
// and a corner point 4 pixels in from the top right for the modified mark.
void HexEditorTest::paints_cursor_digits_and_modified_mark()
{
    Words words({0x0000, 0xFFFF});
    HexEditor editor;
    editor.setBuffer(words.pointer(), words.count());
    editor.setCursorColor(Qt::green);
    editor.setTextColor(Qt::black);
    QImage image = rendered(editor);
    QCOMPARE(image.pixelColor(cell_edge(editor, 0, 0)), QColor(Qt::green));
    QCOMPARE(image.pixelColor(editor.width() - 4, 4), QColor(Qt::white));
    bool inked = false; // the digits of word 1 leave text-coloured pixels in their cells
    // Searches the cells of word 1, columns 4 to 7. The cursor is in column 0, so black found here
    // comes from the digits. An area is searched because the font decides which pixels a digit
    // covers.
    for (int x = cell_centre(editor, 4, 0).x() - 3; x < cell_centre(editor, 7, 0).x() + 3; ++x)
        for (int y = 4; y < 4 + editor.fontMetrics().lineSpacing(); ++y)
            inked = inked || image.pixelColor(x, y) == QColor(Qt::black);
    QVERIFY(inked);

    // Sets the flag directly, so the red corner cannot be a side effect of typing.
    editor.setModified(true);
    image = rendered(editor);
    QCOMPARE(image.pixelColor(editor.width() - 4, 4), QColor(Qt::red));
}

// ---- the fill panel and the multi-buffer bar

void HexEditorTest::panel_requests_a_fill_data()
{
    QTest::addColumn<bool>("sequence");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("fromValue"); // -1: a random fill
    QTest::addColumn<int>("stepValue");
    QTest::addColumn<bool>("stepSelectedFirst"); // the step is typed over a select-all
    // A fromValue of -1 makes the test expect fillRand and leave both fields alone.
    QTest::newRow("random") << false << QString() << QString() << -1 << 0 << false;
    QTest::newRow("from 0010 step +0002") << true << QStringLiteral("0010") << QStringLiteral("+0002") << 16 << 2
                                          << false;
    QTest::newRow("step -0001") << true << QStringLiteral("FFFF") << QStringLiteral("-0001") << 0xFFFF << -1 << false;
    // Start and step are hexadecimal and the step has its own sign, so it reaches down to -65535,
    // which does not fit in a 16-bit integer.
    QTest::newRow("step -FFFF") << true << QStringLiteral("1") << QStringLiteral("-FFFF") << 1 << -0xFFFF << false;
    QTest::newRow("selected, -3") << true << QStringLiteral("0010") << QStringLiteral("-3") << 16 << -3 << true;
    QTest::newRow("selected, +0A0B") << true << QStringLiteral("0") << QStringLiteral("+0A0B") << 0 << 0xA0B << true;
    // A step typed without a sign is positive, and hexadecimal like the others: "12" is 18.
    QTest::newRow("selected, 12 without a sign") << true << QStringLiteral("0") << QStringLiteral("12") << 0 << 0x12
                                                 << true;
}

void HexEditorTest::panel_requests_a_fill()
{
    QFETCH(bool, sequence);
    QFETCH(QString, from);
    QFETCH(QString, step);
    QFETCH(int, fromValue);
    QFETCH(int, stepValue);
    QFETCH(bool, stepSelectedFirst);
    HexEditorPanel panel;
    panel.show();
    auto* start = panel.findChild<QLineEdit*>(QStringLiteral("le_Seq1"));
    auto* increment = panel.findChild<QLineEdit*>(QStringLiteral("le_Seq2"));
    // The panel opens on the random fill, so the start field is disabled until the sequence button
    // is chosen.
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->text(), QStringLiteral("FFFF"));
    QCOMPARE(increment->text(), QStringLiteral("+0000"));
    if (sequence) {
        panel.findChild<QRadioButton*>(QStringLiteral("rb_Seq"))->click();
        QVERIFY(start->isEnabled());
        QVERIFY(increment->isEnabled());
        start->selectAll();
        QTest::keyClicks(start, from);
        if (stepSelectedFirst)
            increment->selectAll();
        else
            increment->setCursorPosition(0); // typed over: the sign's place comes first
        // The two ways of typing must agree: over a full selection, or from position 0, where the
        // first key replaces the sign of "+0000".
        QTest::keyClicks(increment, step);
        QCOMPARE(increment->text(), step);
    }
    // The spies start after the fields are filled, so they record just what the Apply button
    // sends. One of the two signals must come, once, and the other not at all.
    QSignalSpy random(&panel, &HexEditorPanel::fillRand);
    QSignalSpy seq(&panel, &HexEditorPanel::fillSeq);
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("bt_Apply")), Qt::LeftButton);
    if (fromValue < 0) {
        QCOMPARE(random.count(), 1);
        QCOMPARE(seq.count(), 0);
    } else {
        QCOMPARE(random.count(), 0);
        QCOMPARE(seq.count(), 1);
        QCOMPARE(seq.at(0).at(0).toInt(), fromValue);
        QCOMPARE(seq.at(0).at(1).toInt(), stepValue);
    }
}

// A digit deleted in the middle of «От» leaves a blank that reads as 0 in its place, as in the
// word fields; blanks after the digits are places not typed, and the number is the one typed.
void HexEditorTest::panel_reads_a_deleted_digit_of_the_start_as_0_data()
{
    // The position of the blank decides its meaning. "F FF" has it between digits and gives
    // 0xF0FF; "FF  " has its blanks at the end and gives 0x00FF, not 0xFF00.
    QTest::addColumn<int>("deleted"); // the place of the digit deleted from "F1FF"; -1: none, "FF" typed
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("from");
    QTest::newRow("second digit deleted") << 1 << "F FF" << 0xF0FF;
    QTest::newRow("third digit deleted") << 2 << "F1 F" << 0xF10F;
    QTest::newRow("first digit deleted") << 0 << " 1FF" << 0x01FF;
    QTest::newRow("two digits typed") << -1 << "FF  " << 0x00FF;
}

void HexEditorTest::panel_reads_a_deleted_digit_of_the_start_as_0()
{
    QFETCH(int, deleted);
    QFETCH(QString, shown);
    QFETCH(int, from);
    HexEditorPanel panel;
    panel.show();
    // setFocus takes effect only in an active window, and the field must really have the focus for
    // the click on Apply to end its edit.
    QApplication::setActiveWindow(&panel);
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QTest::mouseClick(panel.findChild<QRadioButton*>(QStringLiteral("rb_Seq")), Qt::LeftButton);
    auto* start = panel.findChild<QLineEdit*>(QStringLiteral("le_Seq1"));
    start->setFocus();
    start->selectAll();
    QTest::keyClicks(start, deleted < 0 ? QStringLiteral("FF") : QStringLiteral("F1FF"));
    if (deleted >= 0) {
        // Delete must leave a gap and not close up: removing place 1 of "F1FF" shows "F FF".
        // displayText is compared because text() leaves out the blanks of an input mask.
        start->setCursorPosition(deleted);
        QTest::keyClick(start, Qt::Key_Delete);
    }
    QCOMPARE(start->displayText(), shown);
    QSignalSpy seq(&panel, &HexEditorPanel::fillSeq);
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("bt_Apply")), Qt::LeftButton);
    QCOMPARE(seq.count(), 1);
    QCOMPARE(seq.at(0).at(0).toInt(), from);
    // The field shows the number it gave once its edit has ended.
    QCOMPARE(start->displayText(), QStringLiteral("%1").arg(from, 4, 16, QLatin1Char('0')).toUpper());
}

void HexEditorTest::multibuffer_bar_counts_and_selects_buffers()
{
    HexeditorMultibuf bar;
    SelectBufferPanel& row = bar.bufferPanel();
    QCOMPARE(row.buttonNumber(), 1);
    QCOMPARE(row.currentButton(), 0);
    // isHidden tells whether the row itself is hidden. isVisible would be false here in both
    // modes, because the bar is never shown.
    QVERIFY(row.isHidden()); // mode 0: one buffer
    QSignalSpy count(&bar, &HexeditorMultibuf::buffersNumberChanged);
    QSignalSpy current(&bar, &HexeditorMultibuf::currentBufferChanged);
    QSignalSpy mode(&bar, &HexeditorMultibuf::modeChanged);
    bar.setMode(1);
    QVERIFY(!row.isHidden());
    QCOMPARE(mode.count(), 1);
    bar.setBuffersNumber(5);
    QCOMPARE(row.buttonNumber(), 5);
    QCOMPARE(count.last().at(0).toInt(), 5);
    // Buttons count from 0, so this is the fourth of five. Checking it has to release button 0.
    QTest::mouseClick(row.button(3), Qt::LeftButton);
    QCOMPARE(row.currentButton(), 3);
    QVERIFY(row.button(3)->isChecked());
    QVERIFY(!row.button(0)->isChecked());
    // Buttons 0 and 1 remain and button 3 was current, so the choice falls back to 1 and is
    // announced through the bar's currentBufferChanged.
    row.setButtonNumber(2); // the current button went: the last one is current
    QCOMPARE(row.currentButton(), 1);
    QCOMPARE(current.last().at(0).toInt(), 1);
    // Too large a number is cut to kMaxButtons, not refused.
    row.setButtonNumber(100);
    QCOMPARE(row.buttonNumber(), SelectBufferPanel::kMaxButtons);
}

// The .moc file included after this holds the meta-object code of the Q_OBJECT class above; a
// class defined in a source file needs it there to link.
TAVRIN_TEST_MAIN(HexEditorTest)
#include "tst_hex_editor.moc"

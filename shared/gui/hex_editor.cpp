/*
 * Paints 16-bit words as rows of hexadecimal digits and writes typed digits straight into the
 * caller's buffer. The cursor is a digit column (0..15) and a row; keys and mouse move it,
 * setNibble turns it into a word and a shift, and cell turns it into pixels. Code that touches the
 * words first locks the weak reference through attached, so a vanished buffer counts as empty.
 * modified_ is raised by the first digit written and stays up until setModified or setBuffer
 * lowers it; while it is up, Return or a loss of focus that ends the edit emits editingFinished.
 */
#include "shared/gui/hex_editor.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr int kMargin = 4;          // left and top margin in pixels
constexpr int kCellsPerRow = 19;    // four groups of four digits and three blanks
constexpr int kBlinkMs = 500;
// A digit's index here is its value, both for painting and for typed keys.
const QString kHexDigits = QStringLiteral("0123456789ABCDEF");

} // namespace

HexEditor::HexEditor(QWidget* parent) : QWidget(parent)
{
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPointSize(QFont().pointSize() - 3);
    setFont(fixed);
    setFocusPolicy(Qt::WheelFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    charWidth_ = measureCharWidth();
    updateBlink();
    fitSize();
}

HexEditor::~HexEditor()
{
    if (blinkTimer_)
        killTimer(blinkTimer_);
}

// The returned pointer keeps the words alive while the caller holds it, so callers that read or
// write words keep it in a local until they are done.
std::shared_ptr<quint16> HexEditor::attached() const
{
    if (count_ == 0)
        return nullptr;
    return words_.lock();
}

unsigned HexEditor::wordCount() const
{
    return attached() ? count_ : 0;
}

void HexEditor::setBuffer(std::shared_ptr<quint16> words, unsigned count)
{
    words_ = words;
    count_ = words ? count : 0;
    modified_ = false;
    // Mode 0 always asks for 32 words, so a new count cannot change its size.
    if (sizeMode_ != 0)
        fitSize();
    column_ = 0;
    row_ = 0;
    showCursor();
    // Emits once the buffer, count and cursor are in place, so a slot sees the new state.
    setModified(false);
    updateBlink();
    update();
}

void HexEditor::setModified(bool modified)
{
    modified_ = modified;
    emit isModifiedChanged(modified);
    update();
}

void HexEditor::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    update();
}

void HexEditor::setCursorColor(const QColor& color)
{
    cursorColor_ = color;
    shownCursorColor_ = color;
    update();
}

void HexEditor::setTextColor(const QColor& color)
{
    textColor_ = color;
    update();
}

void HexEditor::setSizeMode(int mode)
{
    sizeMode_ = mode;
    fitSize();
}

// ---- cursor

int HexEditor::lastRow() const
{
    // Rounded up to whole rows: 9 words give (9 + 3) / 4 - 1 = 2, that is rows 0 to 2.
    const int count = int(wordCount());
    return count == 0 ? 0 : (count + 3) / 4 - 1;
}

// Rows above the last are full. With 9 words the last row, 2, holds one word: 4 * (9 - 8) - 1 = 3.
int HexEditor::lastColumn(int row) const
{
    if (row < lastRow())
        return 15;
    // No words: the cursor stays on the first digit.
    return std::max(4 * (int(wordCount()) - 4 * row) - 1, 0);
}

void HexEditor::moveLeft()
{
    if (column_ > 0) {
        --column_;
    } else if (row_ > 0) {
        --row_;
        column_ = 15;
    }
    showCursor();
}

void HexEditor::moveRight()
{
    if (column_ >= lastColumn(row_)) {
        if (row_ < lastRow()) {
            ++row_;
            column_ = 0;
        }
    } else {
        ++column_;
    }
    showCursor();
}

void HexEditor::moveUp()
{
    if (row_ > 0)
        --row_;
    showCursor();
}

void HexEditor::moveDown()
{
    if (row_ < lastRow()) {
        ++row_;
        // Only the last row can be short: with 9 words, column 10 of row 1 becomes column 3 of row
        // 2.
        if (row_ == lastRow())
            column_ = std::min(column_, lastColumn(row_));
    }
    showCursor();
}

void HexEditor::setNibble(int value)
{
    const std::shared_ptr<quint16> words = attached();
    if (readOnly_ || !words)
        return;
    const unsigned index = unsigned(row_ * 4 + column_ / 4);
    if (index >= count_)
        return;
    // The leftmost digit is the highest: row 1, column 6 is word 5 with shift 4, so writing A
    // turns 0x1234 into 0x12A4.
    const int shift = (3 - column_ % 4) * 4;
    quint16& word = words.get()[index];
    word = quint16((word & ~(0xF << shift)) | (value << shift));
    // Signals only the change to modified, not each digit; writing the digit already there counts
    // as a change too.
    if (!modified_) {
        modified_ = true;
        emit isModifiedChanged(true);
    }
}

// ---- input

bool HexEditor::isOwnKey(const QKeyEvent* event)
{
    // Numeric keypad keys carry KeypadModifier, so it is not held against them.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default: {
        const QString text = event->text();
        return !text.isEmpty() && text.front().isPrint() && kHexDigits.contains(text.front().toUpper());
    }
    }
}

// A window may bind these keys as shortcuts (a trace view scrolls on Up and Down): while
// the editor has the focus they are its own, so they reach keyPressEvent and not the
// shortcut.
bool HexEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isOwnKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void HexEditor::keyPressEvent(QKeyEvent* event)
{
    // Key events arrive accepted and QWidget's handler ignores those it has no use for, so this
    // call must come before the test; otherwise every key would look already handled.
    QWidget::keyPressEvent(event);
    if (event->isAccepted())
        return;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return; // Shift+A is no digit: A..F come as a..f or with Caps Lock
    switch (event->key()) {
    case Qt::Key_Backspace:
        // Steps back first and clears the digit it lands on; on the very first digit the cursor
        // stays and that digit is cleared.
        if (!readOnly_)
            moveLeft();
        setNibble(0);
        break;
    case Qt::Key_Delete:
        setNibble(0);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted here because the return skips the common accept below; an ignored Return would
        // go on to the parent.
        event->accept();
        if (modified_)
            emit editingFinished();
        return;
    case Qt::Key_Left:
        moveLeft();
        break;
    case Qt::Key_Right:
        moveRight();
        break;
    case Qt::Key_Up:
        moveUp();
        break;
    case Qt::Key_Down:
        moveDown();
        break;
    default: {
        const QString text = event->text();
        if (!text.isEmpty() && text.front().isPrint()) {
            const int digit = kHexDigits.indexOf(text.front().toUpper());
            if (digit >= 0) {
                setNibble(digit);
                if (!readOnly_)
                    moveRight();
            }
        }
        break;
    }
    }
    // Also reached by keys that did nothing here, so those do not go on to the parent either.
    event->accept();
    update();
}

void HexEditor::mousePressEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const int lineSpacing = fontMetrics().lineSpacing();
    // The row is set first, since the column limit depends on it.
    row_ = std::clamp((event->pos().y() - kMargin) / lineSpacing, 0, lastRow());
    // Blanks count as cells: cell 4 is the blank after the first word and gives column 4, as does
    // cell 5 (5 - 1).
    const int cellIndex = event->pos().x() < kMargin ? 0 : (event->pos().x() - kMargin) / charWidth_;
    // A click on a separating blank lands on the first digit of the next word.
    column_ = std::min(cellIndex - cellIndex / 5, lastColumn(row_));
    showCursor();
    update();
}

void HexEditor::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    updateBlink();
    emit focusChanged(true);
}

void HexEditor::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    updateBlink();
    // Leaving by mouse or Tab ends the edit, and so does a command taking the focus away to
    // end it (reason Other); another window or a pop-up only borrows the focus.
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
         || reason == Qt::OtherFocusReason)
        && modified_)
        emit editingFinished();
    // Sent last, after any editingFinished.
    emit focusChanged(false);
}

// Follows hasFocus: the timer runs only with the focus, and 0 in blinkTimer_ means none, so
// repeated calls start no second one.
void HexEditor::updateBlink()
{
    shownCursorColor_ = cursorColor_;
    if (hasFocus()) {
        update();
        if (!blinkTimer_)
            blinkTimer_ = startTimer(kBlinkMs);
    } else {
        if (blinkTimer_) {
            killTimer(blinkTimer_);
            blinkTimer_ = 0;
        }
        update();
    }
}

void HexEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != blinkTimer_) {
        QWidget::timerEvent(event);
        return;
    }
    // White is the background, so the cursor vanishes every other tick.
    shownCursorColor_ = shownCursorColor_ == cursorColor_ ? QColor(Qt::white) : cursorColor_;
    event->accept();
    update();
}

// ---- painting and size

int HexEditor::measureCharWidth() const
{
    // The widest digit sets the cell, so the digits line up even if the font found is not
    // fixed-width.
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(QLatin1Char(' '));
    for (const QChar digit : kHexDigits)
        width = std::max(width, metrics.horizontalAdvance(digit));
    return width;
}

QRect HexEditor::cell(int column, int row) const
{
    const int lineSpacing = fontMetrics().lineSpacing();
    // One blank cell follows each four digits: column 5 starts 5 + 1 = 6 cells from the margin.
    return {kMargin + charWidth_ * (column + column / 4), kMargin + row * lineSpacing, charWidth_, lineSpacing};
}

void HexEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (hasFocus()) {
        painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(rect());
    }
    painter.setFont(font());
    const QFontMetrics metrics = painter.fontMetrics();
    // Measured again so that cell and mousePressEvent use the width of the digits being drawn.
    charWidth_ = measureCharWidth();

    const std::shared_ptr<quint16> words = attached();
    QRect block = cell(column_, row_);
    block.setHeight(metrics.overlinePos());
    // Filled before the digits so that they are drawn on top; white hides the cursor when the
    // editor is read-only or detached.
    painter.fillRect(block, !words || readOnly_ ? QColor(Qt::white) : shownCursorColor_);

    if (modified_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawEllipse(QRect(width() - 6, 2, 4, 4));
    }
    if (!words)
        return;

    // The modified dot leaves the painter without a pen, and text drawn so would not show.
    painter.setPen(textColor_);
    painter.setBrush(QBrush(textColor_));
    const int lineSpacing = metrics.lineSpacing();
    int x = kMargin;
    int y = kMargin;
    for (unsigned i = 0; i < count_; ++i) {
        if (i > 0 && i % 4 == 0) {
            y += lineSpacing;
            x = kMargin;
        } else if (x > kMargin) {
            painter.drawText(QRect(x, y, charWidth_, lineSpacing), Qt::AlignCenter, QStringLiteral(" "));
            x += charWidth_;
        }
        const quint16 word = words.get()[i];
        // Highest digit first: 0x1A2F gives 1, A, 2, F.
        for (int shift = 12; shift >= 0; shift -= 4) {
            painter.drawText(QRect(x, y, charWidth_, lineSpacing), Qt::AlignCenter,
                             QString(kHexDigits.at((word >> shift) & 0xF)));
            x += charWidth_;
        }
    }
}

QSize HexEditor::sizeHint() const
{
    unsigned words = 32;
    if (sizeMode_ == 1)
        words = count_;
    else if (sizeMode_ == 2)
        words = std::max(32u, count_);
    const int rows = int((words + 3) / 4);
    const int width = measureCharWidth();
    // The 8 pixels are 4 above the rows and 4 below; the 13 leave 4 on the left and 9 on the
    // right, where the modified dot is drawn.
    return {kCellsPerRow * width + 13, rows * fontMetrics().lineSpacing() + 8};
}

QSize HexEditor::minimumSizeHint() const
{
    return sizeHint();
}

void HexEditor::fitSize()
{
    charWidth_ = measureCharWidth();
    // The size is fixed, so a layout cannot stretch the editor; a change of font, mode or count
    // takes effect only through this call.
    setFixedSize(sizeHint());
    updateGeometry();
}

void HexEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        fitSize();
    QWidget::changeEvent(event);
}

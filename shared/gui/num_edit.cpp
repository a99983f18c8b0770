/*
 * Keeps a number and its text in step in decimal, hexadecimal and binary line edits. Every text
 * change reaches acceptText(), which either reads the text into the value through textFlush() and
 * remembers it with its cursor, or puts the last remembered text back. In the other direction
 * editReset() writes the value through textReset() and remembers the result. Subclasses supply the
 * conversions, range and format as virtual slots, so init() has to run in the most derived
 * constructor. While the value is undefined a placeholder is shown and the value is cut off from
 * the text.
 */
#include "shared/gui/num_edit.h"

#include "shared/gui/masked_field.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QIntValidator>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

AbstractNumEdit::AbstractNumEdit(QWidget* parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignJustify);
}

void AbstractNumEdit::init()
{
    formatReset();
    rangeFlush();
    editReset();
    sizeHintAdjust();
    // Connected last, so that the first texts set above do not run through acceptText() while
    // lastText_ is still empty.
    connect(this, &QLineEdit::editingFinished, this, &AbstractNumEdit::editReset);
    connect(this, &QLineEdit::textEdited, this, &AbstractNumEdit::whenTextEdited);
    connect(this, &QLineEdit::textChanged, this, &AbstractNumEdit::whenTextChanged);
    connect(this, &QLineEdit::cursorPositionChanged, this, &AbstractNumEdit::whenCurPosChange);
}

void AbstractNumEdit::editReset()
{
    textReset();
    lastText_ = text();
    savedCursorPos_ = cursorPosition();
}

// An intermediate text is refused like an invalid one: in a range of 10..99, deleting a digit of
// "50" leaves "5", and "50" comes back. The word edits set no validator, so their texts are
// accepted as they are.
bool AbstractNumEdit::acceptText()
{
    if (const QValidator* checker = validator()) {
        QString copy = text();
        int pos = cursorPosition();
        if (checker->validate(copy, pos) != QValidator::Acceptable) {
            // Copied first, because setText() moves the cursor and the slots it triggers overwrite
            // savedCursorPos_.
            const int cursor = savedCursorPos_;
            setText(lastText_);
            setCursorPosition(cursor);
            return false;
        }
    }
    textFlush();
    lastText_ = text();
    savedCursorPos_ = cursorPosition();
    return true;
}

// Only a user's edit arrives here, which is why signalEdit() is called here and not in
// whenTextChanged().
void AbstractNumEdit::whenTextEdited(const QString&)
{
    if (valueUndefined_)
        return;
    if (acceptText())
        signalEdit();
}

void AbstractNumEdit::whenTextChanged(const QString& text)
{
    if (valueUndefined_) {
        if (text != undefValueText_)
            setText(undefValueText_);
        return;
    }
    acceptText();
}

void AbstractNumEdit::whenCurPosChange(int, int newPos)
{
    // The cursor also moves while a text not yet accepted is in the field; saving that position
    // would pair it with the wrong text.
    if (!valueUndefined_ && text() == lastText_)
        savedCursorPos_ = newPos;
}

void AbstractNumEdit::finishEditing()
{
    if (!valueUndefined_)
        editReset();
}

QString AbstractNumEdit::shownNumber() const
{
    return masked_number(this);
}

void AbstractNumEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Returns to the saved place and drops the selection QLineEdit makes when the field is entered
    // with Tab.
    setCursorPosition(savedCursorPos_);
    emit getFocus();
}

void AbstractNumEdit::focusOutEvent(QFocusEvent* event)
{
    savedCursorPos_ = cursorPosition();
    QLineEdit::focusOutEvent(event);
    // The line edit ends the edit only for a complete text; a text with a blank left by a
    // deleted digit must come back in its canonical form as well.
    if (!hasAcceptableInput() && focus_loss_ends_edit(this, event->reason()))
        finishEditing();
    emit looseFocus();
}

void AbstractNumEdit::keyPressEvent(QKeyEvent* event)
{
    // Only unmodified keys count as passing an end, so Shift+Left and Shift+Right still reach the
    // line edit and select.
    if (event->modifiers() == Qt::NoModifier) {
        if (cursorPosition() == 0 && event->key() == Qt::Key_Left) {
            setCursorPosition(0);
            emit firstDigitPassed();
            return;
        }
        if (cursorPosition() == text().length()
            && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Right)) {
            setCursorPosition(text().length());
            emit lastDigitPassed();
            return;
        }
    }
    // Asked before the key is handled: for a complete text the line edit emits editingFinished
    // itself, and its handlers may change the text.
    const bool complete = hasAcceptableInput();
    QLineEdit::keyPressEvent(event);
    // Return ends the edit; the line edit itself does so only for a complete text.
    if (!complete && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        finishEditing();
}

void AbstractNumEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        sizeHintAdjust();
    QLineEdit::changeEvent(event);
}

void AbstractNumEdit::setValueUndefined(bool undefined)
{
    if (undefined == valueUndefined_)
        return;
    // Set before the text changes, so that whenTextChanged() does not read the placeholder into
    // the value. The mask goes before the placeholder is set, since a mask of digit places would
    // not hold it.
    valueUndefined_ = undefined;
    if (undefined) {
        setReadOnly(true);
        setInputMask(QString());
        setText(undefValueText_);
    } else {
        // The text is rebuilt from the value kept meanwhile, including one set by the program
        // while the field was undefined; formatReset() then restores the mask removed above.
        editReset();
        formatReset();
        setReadOnly(false);
    }
}

void AbstractNumEdit::setUndefValueText(const QString& text)
{
    undefValueText_ = text;
    sizeHintAdjust();
    if (valueUndefined_)
        setText(undefValueText_);
}

// A minimum whose text is longer than the maximum's needs a sign place: -99..99 has lengths 3 and
// 2, giving a sign, 2 digits and a returned length of 3. For 0..99 the lengths 1 and 2 give 2
// digits and no sign.
int AbstractNumEdit::applyLengths(int min_length, int max_length)
{
    signPlace_ = false;
    if (min_length < max_length) {
        digitCount_ = max_length;
    } else {
        digitCount_ = min_length;
        if (max_length < min_length) {
            signPlace_ = true;
            digitCount_ = min_length - 1;
        }
    }
    return std::max(min_length, max_length);
}

void AbstractNumEdit::applyIntRange(qint64 min, qint64 max)
{
    floatingDecimals_ = 0;
    const int length = applyLengths(QString::number(min).length(), QString::number(max).length());
    // Range ends beyond int do not occur: the edits hold int values.
    setValidator(new QIntValidator(int(min), int(max), this));
    setMaxLength(length);
}

void AbstractNumEdit::applyDoubleRange(double min, double max)
{
    const auto integer_length = [](double value) {
        return QString::number(qint64(std::trunc(value))).length();
    };
    int length = applyLengths(integer_length(min), integer_length(max));
    // The decimals and their point: 0..100 with 2 decimals allows 3 + 2 + 1 = 6 characters, as in
    // "100.00".
    if (floatingDecimals_ > 0)
        length += floatingDecimals_ + 1;
    auto* checker = new QDoubleValidator(min, max, floatingDecimals_, this);
    // Standard notation refuses exponents such as "1e5".
    checker->setNotation(QDoubleValidator::StandardNotation);
    setValidator(checker);
    setMaxLength(length);
}

void AbstractNumEdit::sizeHintAdjust()
{
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(undefValueText_);
    int left = 0;
    int right = 0;
    if (!undefValueText_.isEmpty()) {
        left = std::abs(metrics.leftBearing(undefValueText_.front()));
        right = std::abs(metrics.rightBearing(undefValueText_.back()));
    }
    if (signPlace_)
        left = std::max(left, std::abs(metrics.leftBearing(QLatin1Char('-'))));
    // Fills the digit places with one allowed character at a time, as "-88" for -99..99, and keeps
    // the widest result. The bearings leave room for glyphs that reach outside their advance
    // width.
    for (const QChar c : allowedChars_) {
        QString sample = signPlace_ ? QStringLiteral("-") : QString();
        sample += QString(digitCount_, c);
        if (floatingDecimals_ > 0)
            sample += QLatin1Char('.') + QString(floatingDecimals_, c);
        width = std::max(width, metrics.boundingRect(sample).width());
        left = std::max(left, std::abs(metrics.leftBearing(c)));
        right = std::max(right, std::abs(metrics.rightBearing(c)));
    }
    textWidth_ = width + left + right;
    textHeight_ = metrics.lineSpacing() + metrics.leading();
}

QSize AbstractNumEdit::sizeHint() const
{
    return {textWidth_ + 10, textHeight_ + 4};
}

QSize AbstractNumEdit::minimumSizeHint() const
{
    return sizeHint();
}

// ---- IntEdit

IntEdit::IntEdit(QWidget* parent) : IntEdit(0, 0, 99, false, false, parent)
{
    // Called here and not in the constructor delegated to, which subclasses also use: there the
    // virtual slots would not yet be theirs.
    init();
}

IntEdit::IntEdit(int value, int min, int max, bool spin, bool wrapping, QWidget* parent)
    : AbstractNumEdit(parent), value_(value), minValue_(min), maxValue_(max), spin_(spin), wrapping_(wrapping)
{
}

void IntEdit::textReset()
{
    setText(QString::number(value_));
}

void IntEdit::textFlush()
{
    // The validator has accepted the text by now, so the conversion does not meet an empty or
    // partial number.
    value_ = text().toInt();
}

void IntEdit::signalEdit()
{
    emit valueEdited(value_);
}

void IntEdit::intRangeFlush()
{
    applyIntRange(minValue_, maxValue_);
    sizeHintAdjust();
}

void IntEdit::rangeFlush()
{
    intRangeFlush();
}

void IntEdit::formatReset()
{
    intRangeFlush();
}

// Wrapping jumps to the opposite end and does not carry the excess over: in 0..31 both 32 and 40
// become 0, and -1 becomes 31. No valueEdited is sent.
void IntEdit::setValue(int value)
{
    if (value < minValue_)
        value_ = wrapping_ ? maxValue_ : minValue_;
    else if (value > maxValue_)
        value_ = wrapping_ ? minValue_ : maxValue_;
    else
        value_ = value;
    if (!valueUndefined())
        editReset();
}

void IntEdit::setMinValue(int min)
{
    // A minimum above the maximum is ignored, leaving range and value as they were.
    if (min > maxValue_)
        return;
    minValue_ = min;
    rangeFlush();
    // Against the minimum as given: the word edits reset their range in rangeFlush().
    if (value_ < min) {
        value_ = min;
        if (!valueUndefined())
            editReset();
    }
}

void IntEdit::setMaxValue(int max)
{
    if (max < minValue_)
        return;
    maxValue_ = max;
    rangeFlush();
    if (value_ > max) {
        value_ = max;
        if (!valueUndefined())
            editReset();
    }
}

void IntEdit::setRange(int min, int max)
{
    if (max < min)
        return;
    minValue_ = min;
    maxValue_ = max;
    rangeFlush();
    // Clamped against the range as given: the word edits reset theirs in rangeFlush().
    const int clamped = std::clamp(value_, min, max);
    if (clamped != value_) {
        value_ = clamped;
        if (!valueUndefined())
            editReset();
    }
}

void IntEdit::keyPressEvent(QKeyEvent* event)
{
    if (spin_ && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        setValue(event->key() == Qt::Key_Up ? value_ + 1 : value_ - 1);
        // setValue() is silent, so the step is signalled here, even when clamping left the value
        // at its end.
        emit valueEdited(value_);
        return;
    }
    AbstractNumEdit::keyPressEvent(event);
}

// ---- HexWordEdit and BinWordEdit

HexWordEdit::HexWordEdit(QWidget* parent) : IntEdit(0, 0, 0xFFFF, false, false, parent)
{
    // Set before init(), which measures the size hint from them; this class's rangeFlush() does
    // not work out a digit count.
    setAllowedChars(QStringLiteral("0123456789aAbBcCdDeEfF"));
    setDigitCount(4);
    init();
}

void HexWordEdit::textReset()
{
    // Sixteen bits always fit the four places; 0x1F shows as "001f".
    value_ &= 0xFFFF;
    setText(QStringLiteral("%1").arg(value_, 4, 16, QLatin1Char('0')));
}

void HexWordEdit::textFlush()
{
    // Not text(), which drops blanks and would close up the gap of a deleted digit. An empty field
    // reads 0.
    value_ = shownNumber().toInt(nullptr, 16);
}

// The range is fixed, so a narrower one only clamps the current value: setRange(0, 0xFF) turns
// 0x1234 into 00ff, yet ffff can be entered afterwards.
void HexWordEdit::rangeFlush()
{
    minValue_ = 0;
    maxValue_ = 0xFFFF;
}

void HexWordEdit::formatReset()
{
    setMaxLength(4);
    // Every H place must be filled for the text to count as complete; shorter entries are ended by
    // finishEditing().
    setInputMask(QStringLiteral("HHHH"));
    sizeHintAdjust();
}

BinWordEdit::BinWordEdit(QWidget* parent) : IntEdit(0, 0, 0xFFFF, false, false, parent)
{
    setAllowedChars(QStringLiteral("01"));
    setDigitCount(16);
    init();
}

void BinWordEdit::textReset()
{
    value_ &= 0xFFFF;
    setText(QStringLiteral("%1").arg(value_, 16, 2, QLatin1Char('0')));
}

void BinWordEdit::textFlush()
{
    // With "1 1" in the first places and blanks after them, the number read is 101, that is 5;
    // ending the edit then shows it padded to sixteen digits.
    value_ = shownNumber().toInt(nullptr, 2);
}

void BinWordEdit::rangeFlush()
{
    minValue_ = 0;
    maxValue_ = 0xFFFF;
}

// Also run when an undefined value becomes defined again, to put the mask back.
void BinWordEdit::formatReset()
{
    setMaxLength(16);
    setInputMask(QStringLiteral("BBBBBBBBBBBBBBBB"));
    sizeHintAdjust();
}

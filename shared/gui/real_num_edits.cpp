/*
 * Converts between the stored number and the text of an edit, for a plain real value and for
 * integers shown through a scale. textReset writes the value as text, textFlush reads it back, and
 * rangeFlush passes on the limits in displayed units. A setter that changes the scale or the
 * decimals therefore refreshes the range and then the text, while the stored integer stays as it
 * is.
 */
#include "shared/gui/real_num_edits.h"

#include <algorithm>
#include <cmath>

namespace {

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', std::max(decimals, 0));
}

} // namespace

// ---- DoubleEdit

DoubleEdit::DoubleEdit(QWidget* parent) : AbstractNumEdit(parent)
{
    init();
}

void DoubleEdit::setFloatingDecimals(int decimals)
{
    floatingDecimals_ = std::max(decimals, 0);
    rangeFlush();
    textReset();
}

void DoubleEdit::textReset()
{
    setText(fixed(value_, floatingDecimals_));
}

// Text that doesn't parse as a number gives 0; the range is not checked here.
void DoubleEdit::textFlush()
{
    value_ = text().toDouble();
}

void DoubleEdit::signalEdit()
{
    emit valueEdited(value_);
}

void DoubleEdit::rangeFlush()
{
    applyDoubleRange(minValue_, maxValue_);
    sizeHintAdjust();
}

void DoubleEdit::formatReset()
{
    rangeFlush();
}

// Rewrites the text only if the value really moved, and not while the value is undefined.
void DoubleEdit::clampTo(double min, double max)
{
    const double clamped = std::clamp(value_, min, max);
    if (clamped != value_) {
        value_ = clamped;
        if (!valueUndefined())
            editReset();
    }
}

void DoubleEdit::setValue(double value)
{
    value_ = std::clamp(value, minValue_, maxValue_);
    if (!valueUndefined())
        editReset();
}

// A minimum above the maximum is ignored, which keeps the bounds valid for std::clamp. To go from
// 0..100 to 200..300, call setRange: setMinValue(200) alone would change nothing.
void DoubleEdit::setMinValue(double min)
{
    if (min > maxValue_)
        return;
    minValue_ = min;
    rangeFlush();
    clampTo(minValue_, maxValue_);
}

void DoubleEdit::setMaxValue(double max)
{
    if (max < minValue_)
        return;
    maxValue_ = max;
    rangeFlush();
    clampTo(minValue_, maxValue_);
}

void DoubleEdit::setRange(double min, double max)
{
    if (max < min)
        return;
    minValue_ = min;
    maxValue_ = max;
    rangeFlush();
    clampTo(minValue_, maxValue_);
}

// ---- DoubleByIntEdit

DoubleByIntEdit::DoubleByIntEdit(QWidget* parent) : IntEdit(0, 0, 100, false, false, parent)
{
    // Called here and not left to IntEdit's constructor, where virtual calls would not yet reach
    // this class's overrides.
    init();
}

void DoubleByIntEdit::setFloatingDecimals(int decimals)
{
    floatingDecimals_ = std::max(decimals, 0);
    rangeFlush();
    textReset();
}

void DoubleByIntEdit::setFactor(double factor)
{
    // textFlush divides by the factor, so it must not be 0.
    factor_ = factor == 0 ? 1 : factor;
    rangeFlush();
    textReset();
}

void DoubleByIntEdit::textReset()
{
    setText(fixed(value_ * factor_, floatingDecimals_));
}

void DoubleByIntEdit::textFlush()
{
    // Rounds to the nearest integer: with factor 0.5, "2.6" gives 5.2 and is stored as 5, which
    // reads 2.5 again.
    value_ = int(std::floor(text().toDouble() / factor_ + 0.5));
}

void DoubleByIntEdit::rangeFlush()
{
    applyDoubleRange(minValue_ * factor_, maxValue_ * factor_);
    sizeHintAdjust();
}

void DoubleByIntEdit::formatReset()
{
    DoubleByIntEdit::rangeFlush();
}

// ---- FractionByIntEdit

FractionByIntEdit::FractionByIntEdit(QWidget* parent) : IntEdit(0, 0, 100, false, false, parent)
{
    init();
}

void FractionByIntEdit::setFloatingDecimals(int decimals)
{
    floatingDecimals_ = std::max(decimals, 0);
    rangeFlush();
    textReset();
}

void FractionByIntEdit::setFactorNumerator(int numerator)
{
    numerator_ = numerator == 0 ? 1 : numerator;
    rangeFlush();
    textReset();
}

void FractionByIntEdit::setFactorDenominator(int denominator)
{
    denominator_ = denominator == 0 ? 1 : denominator;
    rangeFlush();
    textReset();
}

void FractionByIntEdit::textReset()
{
    setText(fixed(value_ * scale(), floatingDecimals_));
}

void FractionByIntEdit::textFlush()
{
    // The product is a double, so no integer division occurs: for 1/4, "0.75" gives 3 and "0.8"
    // gives 3.2, also stored as 3.
    value_ = int(std::floor(text().toDouble() * denominator_ / numerator_ + 0.5));
}

void FractionByIntEdit::rangeFlush()
{
    applyDoubleRange(minValue_ * scale(), maxValue_ * scale());
    sizeHintAdjust();
}

void FractionByIntEdit::formatReset()
{
    FractionByIntEdit::rangeFlush();
}

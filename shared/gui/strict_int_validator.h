#pragma once
// An integer validator that refuses a number above its top as Invalid (Qt 5's own lets
// "33" be typed into a 1..32 field as Intermediate). A number below the bottom stays
// Intermediate, so "0" can still be typed on the way to "10". Below it, the same judgement
// for fields with an input mask.

#include <QIntValidator>

#include <algorithm>

class StrictIntValidator : public QIntValidator {
    Q_OBJECT
public:
    StrictIntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

    State validate(QString& input, int& pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        bool is_number = false;
        const int number = input.toInt(&is_number);
        if (state != Invalid && is_number && number > top() && number >= 0)
            return Invalid;
        return state;
    }
};

// Judges the text of a field with an input mask as `Base` does, without the mask's blanks
// (the places a typed-over selection, Backspace or Delete leave empty): judged with them,
// "0 " is no number and the field would refuse every such key. An empty field is unfinished.
template <class Base>
QValidator::State validate_without_mask_blanks(const Base& validator, const QString& input, int pos)
{
    QString digits = input;
    digits.remove(QLatin1Char(' '));
    if (digits.isEmpty())
        return QValidator::Intermediate;
    int at = std::min(pos, int(digits.size()));
    return validator.Base::validate(digits, at);
}

// StrictIntValidator for a field with an input mask.
class MaskedIntValidator : public StrictIntValidator {
    Q_OBJECT
public:
    MaskedIntValidator(int bottom, int top, QObject* parent) : StrictIntValidator(bottom, top, parent) {}

    State validate(QString& input, int& pos) const override
    {
        return validate_without_mask_blanks<StrictIntValidator>(*this, input, pos);
    }
};

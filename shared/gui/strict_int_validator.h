#pragma once
// An integer validator that refuses a number above its top as Invalid (Qt 5's own lets
// "33" be typed into a 1..32 field as Intermediate). A number below the bottom stays
// Intermediate, so "0" can still be typed on the way to "10".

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

// The same for a field with an input mask: the mask's blanks (the places a typed-over
// selection, Backspace or Delete leave empty) are no part of the number. Judged with them,
// "0 " is no number, and the field would refuse every such key.
class MaskedIntValidator : public StrictIntValidator {
    Q_OBJECT
public:
    MaskedIntValidator(int bottom, int top, QObject* parent) : StrictIntValidator(bottom, top, parent) {}

    State validate(QString& input, int& pos) const override
    {
        QString digits = input;
        digits.remove(QLatin1Char(' '));
        if (digits.isEmpty())
            return Intermediate;
        int at = std::min(pos, int(digits.size()));
        return StrictIntValidator::validate(digits, at);
    }
};

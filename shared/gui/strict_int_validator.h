#pragma once
// An integer validator that refuses a number above its top as Invalid (Qt 5's own lets
// "33" be typed into a 1..32 field as Intermediate). A number below the bottom stays
// Intermediate, so "0" can still be typed on the way to "10".

#include <QIntValidator>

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

#pragma once
// The validator of the BC window's number fields: a finished entry the range refuses is
// brought into it (a number above the top becomes the top; a number below the bottom, or
// text that is no number, becomes the bottom) instead of being left as typed.

#include <QIntValidator>

namespace bc {

class IntValidator : public QIntValidator {
    Q_OBJECT

public:
    IntValidator(int bottom, int top, QObject* parent);

    void fixup(QString& input) const override;
};

} // namespace bc

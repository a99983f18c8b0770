#include "modules/bc/int_validator.h"

namespace bc {

IntValidator::IntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

void IntValidator::fixup(QString& input) const
{
    bool ok = false;
    // Wider than int, so a long run of digits still counts as "above the top".
    const qlonglong number = input.trimmed().toLongLong(&ok, 10);
    if (ok && number >= bottom()) {
        if (number > top())
            input = QString::number(top());
        return;
    }
    input = QString::number(bottom());
}

} // namespace bc

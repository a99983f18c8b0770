#include "shared/gui/masked_field.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The mask's blank character follows its ';' (a blank when none is given).
QChar mask_blank(const QString& mask)
{
    const int separator = mask.lastIndexOf(QLatin1Char(';'));
    return separator >= 0 && separator + 1 < mask.size() ? mask.at(separator + 1) : QLatin1Char(' ');
}

class GapFiller : public QObject {
public:
    explicit GapFiller(QLineEdit* field) : QObject(field) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* field = static_cast<QLineEdit*>(watched);
        bool ends = false;
        if (event->type() == QEvent::FocusOut)
            ends = focus_loss_ends_edit(field, static_cast<QFocusEvent*>(event)->reason());
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            ends = key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        // Before the field handles the event, which then sees a complete text.
        if (ends && !field->isReadOnly() && !field->inputMask().isEmpty() && !field->hasAcceptableInput())
            field->setText(masked_digits(field));
        return false;
    }
};

} // namespace

QString masked_digits(const QLineEdit* field)
{
    QString shown = field->displayText();
    if (!field->inputMask().isEmpty())
        shown.replace(mask_blank(field->inputMask()), QLatin1Char('0'));
    return shown;
}

bool focus_loss_ends_edit(const QLineEdit* field, int reason)
{
    if (reason != Qt::PopupFocusReason)
        return true;
    const QWidget* popup = QApplication::activePopupWidget();
    return !(popup && popup->parentWidget() == field);
}

void fill_gaps_when_edit_ends(QLineEdit* field)
{
    field->installEventFilter(new GapFiller(field));
}

#include "shared/gui/masked_field.h"

#include "shared/gui/num_edit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <optional>

namespace {

// The mask's blank character follows its ';' (a blank when none is given).
QChar mask_blank(const QString& mask)
{
    const int separator = mask.lastIndexOf(QLatin1Char(';'));
    return separator >= 0 && separator + 1 < mask.size() ? mask.at(separator + 1) : QLatin1Char(' ');
}

// A mask of digit places only (decimal, hexadecimal or binary) and case switches.
bool holds_only_digit_places(const QString& mask)
{
    const int separator = mask.lastIndexOf(QLatin1Char(';'));
    const QString places = separator >= 0 ? mask.left(separator) : mask;
    static const QString allowed = QStringLiteral("90DdHhBb<>!");
    return !places.isEmpty() && std::all_of(places.begin(), places.end(), [](QChar c) { return allowed.contains(c); });
}

class GapFiller : public QObject {
public:
    explicit GapFiller(QLineEdit* field) : QObject(field), held_(masked_number(field))
    {
        setObjectName(name());
        // A text the program sets (a value loaded, the value kept once an edit ended) is the
        // value it holds; a text the user types is not, until its edit ends. The line edit
        // tells a typed text (textEdited) just before the change itself.
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { typed_ = text; });
        connect(field, &QLineEdit::textChanged, this, [this, field](const QString& text) {
            if (typed_ != text)
                held_ = masked_number(field);
            typed_.reset();
        });
        // An edit that ended is what the field's handlers take (and when they keep another
        // value they show it, which comes back above as a text the program set).
        connect(field, &QLineEdit::editingFinished, this, [this, field] { held_ = masked_number(field); });
    }

    static QString name() { return QStringLiteral("gapFiller"); }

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
            complete(field);
        return false;
    }

private:
    void complete(QLineEdit* field) const
    {
        // A field left with no digit shows the number the program holds at this moment, not
        // a text it showed before a later edit.
        QString number = masked_number(field);
        if (number.isEmpty())
            number = held_;
        if (number.isEmpty())
            return;
        const int places = field->displayText().size();
        field->setText(number.rightJustified(places, QLatin1Char('0')));
    }

    QString held_;  // the number the program holds, as the field shows it
    std::optional<QString> typed_; // the text of the user's change being made, none between changes
};

} // namespace

QString masked_number(const QLineEdit* field)
{
    QString shown = field->displayText();
    if (field->inputMask().isEmpty())
        return shown.trimmed();
    const QChar blank = mask_blank(field->inputMask());
    while (!shown.isEmpty() && shown.back() == blank)
        shown.chop(1);
    return shown.replace(blank, QLatin1Char('0'));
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
    if (!field->findChild<QObject*>(GapFiller::name(), Qt::FindDirectChildrenOnly))
        field->installEventFilter(new GapFiller(field));
}

void fill_gaps_in_masked_fields(QWidget* form)
{
    for (QLineEdit* field : form->findChildren<QLineEdit*>())
        if (!qobject_cast<AbstractNumEdit*>(field) && holds_only_digit_places(field->inputMask()))
            fill_gaps_when_edit_ends(field);
}

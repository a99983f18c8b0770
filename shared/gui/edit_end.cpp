#include "shared/gui/edit_end.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QShortcut>

namespace {

// Whether `object` belongs to the focus widget itself (its own shortcut or button).
bool part_of(const QObject* object, const QWidget* focus)
{
    for (; object; object = object->parent())
        if (object == focus)
            return true;
    return false;
}

// The widget of a shortcut: the action's or the shortcut's parent.
const QObject* shortcut_owner(const QObject* receiver)
{
    if (qobject_cast<const QAction*>(receiver) || qobject_cast<const QShortcut*>(receiver))
        return receiver->parent();
    return receiver;
}

bool starts_a_command(QObject* receiver, QEvent* event, const QWidget* focus)
{
    switch (event->type()) {
    case QEvent::Shortcut:
        return !part_of(shortcut_owner(receiver), focus);
    case QEvent::MouseButtonPress: {
        // A button that takes the focus ends the edit by taking it.
        const auto* button = qobject_cast<const QAbstractButton*>(receiver);
        return button && !(button->focusPolicy() & Qt::ClickFocus) && !part_of(button, focus);
    }
    case QEvent::Hide:
        // A menu hides before the entry chosen in it acts (also when none was chosen). The
        // field's own menus (its context menu) belong to it.
        return qobject_cast<const QMenu*>(receiver) && !part_of(receiver, focus);
    case QEvent::Close: {
        const auto* window = qobject_cast<const QWidget*>(receiver);
        return window && (window->isWindow() || qobject_cast<const QMdiSubWindow*>(window))
               && window->isAncestorOf(focus);
    }
    default:
        return false;
    }
}

class EditEnder : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QWidget* focus = QApplication::focusWidget();
        // While a pop-up is open (a number pad, a menu and its submenus) the field keeps its
        // edit: the pad types into it, and a menu's entry acts only once the menus are gone.
        if (focus && !QApplication::activePopupWidget() && starts_a_command(receiver, event, focus))
            end_focused_edit();
        return false;
    }
};

} // namespace

void end_focused_edit()
{
    QPointer<QWidget> field = QApplication::focusWidget();
    if (!field)
        return;
    // Leaving the field is what ends its edit in every kind of field: its own focus-out
    // handling stores the text (and an item editor commits it and closes).
    field->clearFocus();
    if (field && field->isVisible() && field->isEnabled())
        field->setFocus(Qt::OtherFocusReason);
}

void end_edits_before_commands()
{
    static QPointer<EditEnder> ender;
    if (!ender && qApp) {
        ender = new EditEnder(qApp);
        qApp->installEventFilter(ender);
    }
}

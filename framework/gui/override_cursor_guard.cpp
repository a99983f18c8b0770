/*
 * The constructor sets a cursor and the destructor takes it back. on_application_ is fixed at
 * construction, so a widget destroyed meanwhile is not mistaken for the application case.
 */
#include "framework/gui/override_cursor_guard.h"

#include <QApplication>

OverrideCursorGuard::OverrideCursorGuard(QWidget* widget, Qt::CursorShape shape)
    : widget_(widget), on_application_(widget == nullptr)
{
    if (on_application_)
        QApplication::setOverrideCursor(QCursor(shape));
    else
        widget->setCursor(shape);
}

OverrideCursorGuard::~OverrideCursorGuard()
{
    if (on_application_)
        QApplication::restoreOverrideCursor();
    else if (widget_)
        widget_->unsetCursor();
}

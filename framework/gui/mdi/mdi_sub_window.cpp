#include "framework/gui/mdi/mdi_sub_window.h"

#include <QCloseEvent>

MdiSubWindow::MdiSubWindow(QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void MdiSubWindow::closeEvent(QCloseEvent* event)
{
    // Ask the window itself first; it may refuse.
    if (widget() && !widget()->close()) {
        event->ignore();
        return;
    }
    event->accept();
    hide();
}

#include "framework/gui/mdi/mdi_sub_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QTimer>

MdiSubWindow::MdiSubWindow(QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void MdiSubWindow::setVisible(bool visible)
{
    if (visible)
        fitToWindowOnce();
    QMdiSubWindow::setVisible(visible);
}

void MdiSubWindow::fitToWindowOnce()
{
    QWidget* window = widget();
    if (fitted_ || !window)
        return;
    fitted_ = true;
    resizeAround(window->size());
}

void MdiSubWindow::growToWindowMinimum()
{
    growPending_ = false;
    QWidget* window = widget();
    if (!window || !isVisible() || isMaximized() || isMinimized())
        return;
    const QSize needed = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QSize room = size().shrunkBy(contentsMargins());
    if (needed.width() > room.width() || needed.height() > room.height())
        resizeAround(room.expandedTo(needed));
}

void MdiSubWindow::resizeAround(const QSize& windowSize)
{
    // The title bar and borders are the frame's contents margins once it is polished.
    ensurePolished();
    resize(windowSize.grownBy(contentsMargins()).expandedTo(minimumSizeHint()));
}

bool MdiSubWindow::eventFilter(QObject* object, QEvent* event)
{
    const bool handled = QMdiSubWindow::eventFilter(object, event);
    const bool layoutMayHaveGrown = event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize;
    if (object == widget() && layoutMayHaveGrown && fitted_ && !growPending_) {
        // Look once the window's layout has settled (it acts on the same request after us).
        growPending_ = true;
        QTimer::singleShot(0, this, &MdiSubWindow::growToWindowMinimum);
    }
    return handled;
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

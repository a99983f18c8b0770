#include "framework/gui/mdi/mdi_sub_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMdiArea>
#include <QResizeEvent>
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
    followed_ = window->size();
    resizeAround(followed_);
}

void MdiSubWindow::followWindowSize()
{
    growPending_ = false;
    QWidget* window = widget();
    if (!window || !isVisible() || isMaximized() || isMinimized())
        return;
    const bool fixedSize = window->minimumSize() == window->maximumSize();
    if (fixedSize) {
        // Only a change of the window's own size counts: a frame the user sized since keeps
        // its size when the window is shown again.
        if (window->size() != followed_) {
            followed_ = window->size();
            if (size().shrunkBy(contentsMargins()) != followed_) {
                resizeAround(followed_);
                keepInsideArea();
            }
            return;
        }
    }
    const QSize needed = windowMinimum(window);
    const QSize room = size().shrunkBy(contentsMargins());
    if (needed.width() > room.width() || needed.height() > room.height()) {
        resizeAround(room.expandedTo(needed));
        keepInsideArea();
    }
}

QSize MdiSubWindow::windowMinimum(const QWidget* window)
{
    return window->minimumSizeHint().expandedTo(window->minimumSize());
}

void MdiSubWindow::keepInsideArea()
{
    QMdiArea* area = mdiArea();
    if (!area || isMaximized() || isMinimized())
        return;
    const QSize visible = area->viewport()->size();
    if (visible.isEmpty())
        return;
    // The frame's own minimum leaves out a window not shown yet (a window shown again after
    // its close is shown after its frame): the window's minimum counts all the same, or the
    // frame would come back cut down to the area until the window's layout grew it again.
    QSize least = minimumSizeHint().expandedTo(minimumSize());
    if (QWidget* window = widget())
        least = least.expandedTo(windowMinimum(window).grownBy(contentsMargins()));
    const QSize fitting = size().boundedTo(visible).expandedTo(least);
    if (fitting != size())
        resize(fitting);
    const QPoint inside(qMax(0, qMin(x(), visible.width() - width())), qMax(0, qMin(y(), visible.height() - height())));
    if (inside != pos())
        move(inside);
}

void MdiSubWindow::showEvent(QShowEvent* event)
{
    // The area has placed the frame by now (it does so on the same show, before us).
    QMdiSubWindow::showEvent(event);
    keepInsideArea();
}

void MdiSubWindow::resizeAround(const QSize& windowSize)
{
    // The title bar and borders are the frame's contents margins once it is polished.
    ensurePolished();
    resize(windowSize.grownBy(contentsMargins()).expandedTo(minimumSizeHint()));
}

void MdiSubWindow::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    // A window that grew while the frame still cut it off keeps a stale strip where the
    // grown frame uncovers it (seen on a button of the bottom row); updating the window
    // alone does not reach that child, so every widget of it is updated once things settle.
    // Only a growing frame uncovers anything.
    const bool grew = event->size().width() > event->oldSize().width() ||
                      event->size().height() > event->oldSize().height();
    if (QWidget* window = widget(); window && grew)
        QTimer::singleShot(0, window, [window] {
            for (QWidget* child : window->findChildren<QWidget*>())
                child->update();
            window->update();
        });
}

bool MdiSubWindow::eventFilter(QObject* object, QEvent* event)
{
    const bool handled = QMdiSubWindow::eventFilter(object, event);
    // A window gets its icon after it entered the frame (its base class puts it there): the
    // frame's title bar shows that icon, not the program's.
    // The frame's own change reaches the window again: an icon already shown stops that.
    if (object == widget() && event->type() == QEvent::WindowIconChange
        && widget()->windowIcon().cacheKey() != windowIcon().cacheKey())
        setWindowIcon(widget()->windowIcon());
    const bool layoutMayHaveGrown = event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize;
    if (object == widget() && layoutMayHaveGrown && fitted_ && !growPending_) {
        // Look once the window's layout has settled (it acts on the same request after us).
        growPending_ = true;
        QTimer::singleShot(0, this, &MdiSubWindow::followWindowSize);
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

#include "framework/gui/mdi/mdi_child.h"

#include "framework/core/base/main_window.h"
#include "framework/gui/mdi/mdi_sub_window.h"

#include <QCloseEvent>
#include <QMdiArea>

namespace {
QMdiArea* main_workspace = nullptr;
}

QMdiArea* MdiChild::workspace()
{
    return main_workspace;
}

void MdiChild::set_workspace(QMdiArea* area)
{
    main_workspace = area;
}

MdiChild::MdiChild(const QString& title) : QWidget(mko::core::main_window(), Qt::WindowFlags())
{
    setGeometry(geometry());
    if (main_workspace)
        enter(main_workspace);
    setWindowTitle(title);
}

MdiChild::~MdiChild()
{
    // The frame goes with the window; take the window out of it first, so deleting the
    // frame does not delete the window a second time.
    if (MdiSubWindow* frame = this->frame()) {
        frame->setWidget(nullptr);
        setParent(nullptr);
        delete frame;
    }
}

MdiSubWindow* MdiChild::frame() const
{
    return qobject_cast<MdiSubWindow*>(parentWidget());
}

MdiSubWindow* MdiChild::enter(QMdiArea* area)
{
    MdiSubWindow* current = frame();
    if (current && current->mdiArea() == area)
        return current;
    auto* created = new MdiSubWindow();
    created->setWidget(this);
    area->addSubWindow(created);
    created->hide();
    return created;
}

void MdiChild::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The frame goes out of sight with the window (its own close or the window's, such as
    // a "close window" button): an empty frame must not stay behind. Showing the window
    // again shows its frame too.
    if (MdiSubWindow* frame = this->frame())
        frame->hide();
}

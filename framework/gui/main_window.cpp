#include "framework/gui/main_window.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/base/main_window.h"
#include "framework/gui/mdi/mdi_child.h"
#include "framework/gui/mdi/mdi_sub_window.h"

#include <QMdiArea>
#include <QStatusBar>

#include <stdexcept>

MainWindow::MainWindow()
{
    if (mko::core::main_window())
        throw std::runtime_error("MainWindow::MainWindow : only 1 instance allowed");
    mko::core::set_main_window(this);
    setObjectName(QStringLiteral("mainWindow"));

    workspace_ = new QMdiArea(this);
    workspace_->setObjectName(QStringLiteral("mw_workspace"));
    workspace_->setWhatsThis(tr("Рабочее пространство MDI"));
    workspace_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    workspace_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(workspace_);
    MdiChild::set_workspace(workspace_);

    statusBar()->showMessage(tr("Готов"));
    updateTitle();
}

MainWindow::~MainWindow()
{
    MdiChild::set_workspace(nullptr);
    mko::core::set_main_window(nullptr);
}

void MainWindow::updateTitle()
{
    QString project;
    if (mko::core::MKOApplication* application = mko::core::MKOApplication::instance())
        project = application->project_name();
    setWindowTitle(project + QStringLiteral(" - ") + to_qstring(app_display_name()));
}

void MainWindow::autostart()
{
    // Reopening and restarting the project's devices is the device tree's work; the main
    // window hands over to it once the tree is part of the window.
}

MdiChild* MainWindow::activeMdiChild() const
{
    QMdiSubWindow* active = workspace_->currentSubWindow();
    return active ? qobject_cast<MdiChild*>(active->widget()) : nullptr;
}

void MainWindow::addMdiChild(MdiChild* child)
{
    child->enter(workspace_)->show();
    child->show();
}

void MainWindow::keyPressEvent(QKeyEvent*)
{
    // Key presses that reach the main window itself do nothing and go no further.
}

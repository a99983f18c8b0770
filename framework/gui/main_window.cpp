#include "framework/gui/main_window.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/by_hand.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/check.h"
#include "framework/core/base/main_window.h"
#include "framework/core/base/text.h"
#include "framework/core/device_control.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/running_script.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/gui_resources.h"
#include "framework/gui/mdi/mdi_child.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "framework/gui/override_cursor_guard.h"
#include "shared/activity/control.h"
#include "shared/activity/statwindow.h"
#include "shared/gui/edit_end.h"
#include "framework/io/project/workspace.h"
#include "shared/gui/report_exceptions.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QSignalMapper>
#include <QStatusBar>

#include <stdexcept>

namespace {

using mko::core::application;

// The place a window of this frame size takes on the screen it was stored on (the primary
// one when that screen is gone): inside the screen's available area, its size kept where it
// fits. A screen smaller than the window's minimum keeps the top-left corner in view.
QRect fitted_to_screen(const QRect& stored, const QSize& frame, const QSize& minimum)
{
    const QScreen* screen = QGuiApplication::screenAt(stored.center());
    if (!screen)
        screen = QGuiApplication::screenAt(stored.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return stored;
    const QRect available = screen->availableGeometry();
    const QSize size = stored.size().boundedTo(available.size() - frame).expandedTo(minimum);
    const int x = qMax(available.left(), qMin(stored.x(), available.right() + 1 - size.width() - frame.width()));
    const int y = qMax(available.top(), qMin(stored.y(), available.bottom() + 1 - size.height() - frame.height()));
    return QRect(QPoint(x, y), size);
}

} // namespace


MainWindow::MainWindow()
{
    if (mko::core::main_window())
        throw std::runtime_error("MainWindow::MainWindow : only 1 instance allowed");
    mko::core::set_main_window(this);
    init_gui_resources();
    setupUi(this);
    setObjectName(QStringLiteral("mainWindow"));

    activityControl_ = new ActivityIndicatorControl(this);
    selectedDev_ = nullptr;
    projectLoaded_ = false;

    workspace_ = mw_workspace;
    MdiChild::set_workspace(workspace_);
    connect(workspace_, &QMdiArea::subWindowActivated, this, &MainWindow::updateMenus);

    windowMapper_ = new QSignalMapper(this);
    connect(windowMapper_, &QSignalMapper::mappedWidget, this,
            [this](QWidget* window) { report_exceptions([&] { showChild(window); }); });

    mko::core::QMKOEvents* events = application().events();
    connect(events, &mko::core::QMKOEvents::DeviceCommandsEnabledChanged, this, &MainWindow::updateMenus);
    connect(events, &mko::core::QMKOEvents::DeviceStateChanged, this, &MainWindow::updateMenus);

    // Every command (a key, a tool bar button, closing a window) first ends the edit of the
    // field being typed in, so that it stores, saves or runs what the field shows.
    end_edits_before_commands();
    createActions();
    createDockWindows();
    createMenus();
    createToolBars();
    createStatusBar();
    updateMenus();
    readSettings();
    updateTitle();
    projectLoaded_ = true;

    connect(workspace_, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* frame) { setSelectedWindow(frame ? frame->widget() : nullptr); });
    updateMenus();
}

MainWindow::~MainWindow()
{
    // What announces changes while the windows go must find no half-destroyed main window:
    // the hub (a device window stopping its device), the MDI area (its frames leaving),
    // the tree (its selection going).
    if (mko::core::MKOApplication* application = mko::core::MKOApplication::instance())
        disconnect(application->events(), nullptr, this, nullptr);
    disconnect(workspace_, nullptr, this, nullptr);
    disconnect(deviceTree_, nullptr, this, nullptr);
    // Devices still open close now, while their windows and the tree are whole: a window
    // left to go with the main window would be deleted twice (its control owns it too).
    if (mko::core::MKOApplication* application = mko::core::MKOApplication::instance())
        application->device_mgr()->close_devices();
    // Destruction hides the dock; that is no user collapsing the tree.
    disconnect(treeDock_->toggleViewAction(), nullptr, this, nullptr);
    MdiChild::set_workspace(nullptr);
    mko::core::set_main_window(nullptr);
}

void MainWindow::createDockWindows()
{
    shadowDock_ = new QDockWidget(QString(), this);
    shadowDock_->setAllowedAreas(Qt::LeftDockWidgetArea);
    auto* strip = new QWidget;
    strip->setObjectName(QStringLiteral("dockTreeShadowInternal"));
    strip->setWhatsThis(tr("Скрытое окно менеджера устройств. Нажмите на >> чтобы открыть окно."));
    openTreeButton_ = new QPushButton(QStringLiteral(">>"), strip);
    openTreeButton_->setMaximumSize(20, 20);
    openTreeButton_->setGeometry(0, 0, 20, 20);
    openTreeButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString open_tip = tr("Открыть окно менеджера устройств");
    openTreeButton_->setWhatsThis(open_tip);
    openTreeButton_->setToolTip(open_tip);
    openTreeButton_->setStatusTip(open_tip);
    openTreeButton_->setObjectName(QStringLiteral("btnOpenTree"));
    shadowDock_->setWidget(strip);
    shadowDock_->resize(20, shadowDock_->height());
    shadowDock_->setMaximumSize(20, 4000);
    shadowDock_->setMinimumSize(20, 1);
    shadowDock_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    shadowDock_->setFeatures(QDockWidget::DockWidgetClosable);
    shadowDock_->close();
    shadowDock_->setFeatures(QDockWidget::NoDockWidgetFeatures);

    treeDock_ = new QDockWidget(tr("Проект ") + application().project_name(), this);
    treeDock_->setAllowedAreas(Qt::LeftDockWidgetArea);
    treeDock_->setFeatures(QDockWidget::DockWidgetClosable);
    treeDock_->setWhatsThis(tr("Вложенное окно менеджера устройств"));
    treeDock_->setObjectName(QStringLiteral("dock_tree_device"));
    addDockWidget(Qt::LeftDockWidgetArea, treeDock_);

    deviceTree_ = new DeviceTree(this);
    deviceTree_->setObjectName(QStringLiteral("mw_tree_device"));
    deviceTree_->setWhatsThis(tr("Менеджер устройств"));
    deviceTree_->setMinimumSize(1, 20);
    treeDock_->setWidget(deviceTree_);
    connect(deviceTree_, &DeviceTree::tellSelectedDev, this, &MainWindow::setSelectedDev);

    treeAction_ = new QAction(tr("Менеджер устройств"), this);
    treeAction_->setCheckable(true);
    treeAction_->setChecked(true);
    treeAction_->setStatusTip(tr("Открыть/свернуть менеджер устройств"));
    connect(treeAction_, &QAction::toggled, this, qOverload<bool>(&MainWindow::showTree));

    connect(openTreeButton_, &QPushButton::clicked, this, qOverload<>(&MainWindow::showTree));
    connect(treeDock_->toggleViewAction(), &QAction::toggled, this, &MainWindow::treeVisibleToggled);
}

void MainWindow::createStatusBar()
{
    statusBar()->showMessage(tr("Готов"));
}

void MainWindow::updateTitle()
{
    setWindowTitle(application().project_name() + QStringLiteral(" - ") + to_qstring(app_display_name()));
    // The device panel names the project too: after Save As or Open it must not keep the old name.
    treeDock_->setWindowTitle(tr("Проект ") + application().project_name());
}

void MainWindow::autostart(DeviceTree::RestartQuestion question)
{
    deviceTree_->autostart(question);
}

MdiChild* MainWindow::activeMdiChild() const
{
    QMdiSubWindow* active = workspace_->currentSubWindow();
    return active ? qobject_cast<MdiChild*>(active->widget()) : nullptr;
}

MdiChild* MainWindow::findMdiChild(const QString& title) const
{
    for (QMdiSubWindow* frame : workspace_->subWindowList(QMdiArea::CreationOrder))
        if (frame->widget() && frame->widget()->windowTitle() == title)
            return qobject_cast<MdiChild*>(frame->widget());
    return nullptr;
}

void MainWindow::addMdiChild(MdiChild* child)
{
    child->enter(workspace_)->show();
    child->show();
}

void MainWindow::setSelectedDev(mko::core::iface::DeviceInfo* device)
{
    if (device == selectedDev_)
        return;
    selectedDev_ = device;
    deviceTree_->setSelectedDev(device);
    updateMenus();
    for (QMdiSubWindow* frame : workspace_->subWindowList(QMdiArea::CreationOrder)) {
        auto* window = qobject_cast<mko::core::DeviceWindow*>(frame->widget());
        if (!window || !window->control() || window->control()->info != device)
            continue;
        if (frame != workspace_->activeSubWindow() && !frame->isMinimized())
            workspace_->setActiveSubWindow(frame);
        break;
    }
}

void MainWindow::setSelectedWindow(QWidget* window)
{
    auto* device_window = qobject_cast<mko::core::DeviceWindow*>(window);
    if (device_window && device_window->control() && device_window->control()->info)
        setSelectedDev(device_window->control()->info);
}

void MainWindow::showChild(QWidget* window)
{
    auto* child = qobject_cast<MdiChild*>(window);
    if (!child)
        return;
    if (!child->frame() || child->frame()->mdiArea() != workspace_)
        addMdiChild(child);
    if (!child->frame()->isVisible())
        child->frame()->show();
    if (!child->isVisible())
        child->show();
    workspace_->setActiveSubWindow(child->frame());
}

void MainWindow::showTree()
{
    showTree(true);
}

void MainWindow::showTree(bool open)
{
    if (isMinimized())
        return;
    // Setting the action's check below comes back here through toggled().
    static bool inside = false;
    if (inside)
        return;
    inside = true;
    report_exceptions([&] { show_tree_now(open); });
    inside = false;
}

void MainWindow::show_tree_now(bool open)
{
    if (open) {
        if (shadowDock_->isVisible())
            shadowDock_->hide();
        if (dockWidgetArea(shadowDock_) != Qt::NoDockWidgetArea)
            removeDockWidget(shadowDock_);
        if (!treeDock_->isVisible())
            treeDock_->show();
        treeDock_->setMinimumSize(1, 1);
        if (dockWidgetArea(treeDock_) == Qt::NoDockWidgetArea)
            addDockWidget(Qt::LeftDockWidgetArea, treeDock_);
        // addDockWidget() after removeDockWidget() leaves the dock hidden.
        treeDock_->show();
    } else {
        treeDock_->setMinimumSize(treeDock_->width(), 1);
        if (treeDock_->isVisible())
            treeDock_->hide();
        removeDockWidget(treeDock_);
        if (!shadowDock_->isVisible())
            shadowDock_->show();
        addDockWidget(Qt::LeftDockWidgetArea, shadowDock_);
        shadowDock_->show();
    }
    if (treeAction_->isChecked() != open)
        treeAction_->setChecked(open);
}

void MainWindow::treeVisibleToggled(bool visible)
{
    // Only the dock's own close button counts: hiding the whole window hides the dock too.
    if (!visible && isVisible() && !isMinimized())
        showTree(false);
}

void MainWindow::showStat(bool visible)
{
    if (visible)
        activityControl_->showStatWindow();
    else
        activityControl_->hideStatWindow();
}

void MainWindow::readSettings()
{
    QSettings& settings = *application().settings();
    // A first start has no stored size: the form's size is made up for a small desktop and
    // leaves the device windows a work area smaller than any of them, so the window takes
    // most of the screen then.
    if (!settings.contains(QStringLiteral("mainwindow/size")))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            resize(size().expandedTo(screen->availableGeometry().size() * 0.9));
    const QPoint position = settings.value(QStringLiteral("mainwindow/pos"), pos()).toPoint();
    const QSize size = settings.value(QStringLiteral("mainwindow/size"), this->size()).toSize();
    move(position);
    resize(size);
    // Stored on a larger screen, or on one no longer there (and the form's size on a small
    // screen), the window would come back with its status bar and the lower part of its work
    // area out of sight.
    fitToScreen();
    restored_ = QRect(pos(), this->size());
    QSettings& project = *application().projectSettings();
    showTree(project.value(QStringLiteral("devicetree/visible"), true).toBool());
    showStat(project.value(QStringLiteral("statwindow/visible"), false).toBool());
}

void MainWindow::fitToScreen()
{
    const QRect fitted = fitted_to_screen(QRect(pos(), size()), frameGeometry().size() - size(),
                                          minimumSizeHint().expandedTo(minimumSize()));
    if (fitted.topLeft() != pos())
        move(fitted.topLeft());
    if (fitted.size() != size())
        resize(fitted.size());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The frame's borders are known from the first show on: the restored place is fitted
    // again with them, unless the window was placed otherwise since.
    const bool restoredPlace = restored_ == QRect(pos(), size());
    restored_ = QRect();
    if (restoredPlace)
        fitToScreen();
}

void MainWindow::writeSettings()
{
    QSettings& settings = *application().settings();
    settings.setValue(QStringLiteral("mainwindow/pos"), pos());
    settings.setValue(QStringLiteral("mainwindow/size"), size());
    QSettings& project = *application().projectSettings();
    project.setValue(QStringLiteral("devicetree/visible"), deviceTree_->isVisible());
    project.setValue(QStringLiteral("statwindow/visible"), activityControl_->isStatWindowVisible());
}

void MainWindow::keyPressEvent(QKeyEvent*)
{
    // Key presses that reach the main window itself do nothing and go no further.
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Файл → Выход, its key or the window's close button: the user's.
    const mko::core::ByHand user;
    OverrideCursorGuard wait(this, Qt::WaitCursor);
    event->ignore();
    end_focused_edit(); // the project is saved below with what the fields show
    report_exceptions([&] {
        // Refused before the question about running devices: the script keeps its device
        // whatever the answer, and the user's devices would be switched off for nothing.
        if (!devicesFreeToSwitchOff(tr("Программа не закрыта")))
            return;
        writeSettings();
        // The project as the user leaves it, also when a question below keeps the program.
        // A failed save is told by the question that follows.
        application().device_mgr()->keep_for_next_start(mko::core::DeviceMgr::UnwrittenTold::by_caller);
        bool kept = false;
        if (!confirmProjectClose(&kept))
            return;
        workspace_->closeAllSubWindows();
        // A window that refused to close keeps the program running.
        for (QMdiSubWindow* frame : workspace_->subWindowList())
            if (frame->isVisible())
                return;
        activityControl_->deleteLater();
        projectKeptAtClose_ = kept;
        event->accept();
        // A running script would keep the event loop, and the process, going without a window.
        mko::core::interrupt_running_script();
    });
}

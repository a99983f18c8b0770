// The main window's commands: the actions of its form wired to their slots, the device
// entries of the device tree in the device menu and tool bar, the activity tool bar, the
// enabling rules, and the window menu that lists the open windows each time it opens.

#include "framework/gui/main_window.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/by_hand.h"
#include "framework/core/base/text.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_window.h"
#include "framework/core/mrt_device_control.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/mdi/mdi_child.h"
#include "framework/gui/mdi/stored_trace_viewer.h"
#include "shared/activity/control.h"
#include "shared/activity/statwindow.h"
#include "shared/gui/edit_end.h"
#include "shared/gui/report_exceptions.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalMapper>

namespace {

constexpr int kTerminals = 32;
// A device menu of more terminals than this groups them by eight.
constexpr int kTerminalsWithoutGroups = 8;

// "&1 title" for the first nine entries, "10 title" from the tenth on.
QString numbered(int number, const QString& title)
{
    return number <= 9 ? MainWindow::tr("&%1 %2").arg(number).arg(title)
                       : MainWindow::tr("%1 %2").arg(number).arg(title);
}

// Lines the minimised windows up along the bottom of the area, in creation order.
void arrange_icons(QMdiArea& area)
{
    int x = 0;
    const int bottom = area.viewport()->height();
    for (QMdiSubWindow* frame : area.subWindowList(QMdiArea::CreationOrder))
        if (frame->isVisible() && frame->isMinimized()) {
            frame->move(x, bottom - frame->height());
            x += frame->width();
        }
}

} // namespace

void MainWindow::connect_command(QAction* action, void (MainWindow::*slot)())
{
    connect(action, &QAction::triggered, this, [this, slot] {
        const mko::core::ByHand user; // a menu entry, a tool bar button or its key
        // A menu entry chosen while a field is being typed in: its edit ends here, so that
        // what the command stores is what the field shows.
        end_focused_edit();
        report_exceptions([&] { (this->*slot)(); });
    });
}

void MainWindow::createActions()
{
    connect_command(newAct_, &MainWindow::newFile);
    connect_command(openAct_, &MainWindow::open);
    connect_command(saveAct_, &MainWindow::save);
    connect_command(saveAsAct_, &MainWindow::saveAs);
    for (QAction*& recent : recentFileActs_) {
        recent = new QAction(this);
        recent->setVisible(false);
        connect_command(recent, &MainWindow::openRecentFile);
    }
    importAct_->setEnabled(false);
    connect_command(importAct_, &MainWindow::import);
    exportAct_->setEnabled(false);
    connect_command(exportAct_, &MainWindow::Export);
    connect(exitAct_, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    favorAct_->setEnabled(false);
    connect_command(favorAct_, &MainWindow::applyFavor);
    connect(closeAct_, &QAction::triggered, workspace_, &QMdiArea::closeActiveSubWindow);
    connect(closeAllAct_, &QAction::triggered, workspace_, &QMdiArea::closeAllSubWindows);
    connect_command(openTraceAct_, &MainWindow::open_file_with_trace);
    connect(tileAct_, &QAction::triggered, workspace_, &QMdiArea::tileSubWindows);
    connect(cascadeAct_, &QAction::triggered, workspace_, &QMdiArea::cascadeSubWindows);
    connect(arrangeAct_, &QAction::triggered, this, [this] { arrange_icons(*workspace_); });
    connect(nextAct_, &QAction::triggered, workspace_, &QMdiArea::activateNextSubWindow);
    connect(previousAct_, &QAction::triggered, workspace_, &QMdiArea::activatePreviousSubWindow);
    windowSeparatorAct_ = new QAction(this);
    windowSeparatorAct_->setSeparator(true);
    connect(statAction_, &QAction::toggled, this, &MainWindow::showStat);
}

void MainWindow::createMenus()
{
    // The form lists the file menu; the recent projects (always hidden) go between the
    // second and the third separator.
    const QList<QAction*> entries = mw_fileMenu->actions();
    const int import_at = entries.indexOf(importAct_);
    QAction* before = import_at > 0 ? entries.at(import_at - 1) : importAct_;
    for (QAction* recent : recentFileActs_)
        mw_fileMenu->insertAction(before, recent);

    mw_deviceMenu->addActions({deviceTree_->start_action(), deviceTree_->stop_action(),
                               deviceTree_->devname_action(), deviceTree_->connect_action(),
                               deviceTree_->disconnect_action(), deviceTree_->inspect_action(),
                               deviceTree_->changemode_action(), deviceTree_->remap_action()});
    updateWindowMenu();
    connect(mw_windowMenu, &QMenu::aboutToShow, this, [this] { report_exceptions([&] { updateWindowMenu(); }); });
}

void MainWindow::createToolBars()
{
    mw_deviceToolBar->addActions({deviceTree_->start_action(), deviceTree_->stop_action(),
                                  deviceTree_->connect_action(), deviceTree_->disconnect_action(),
                                  deviceTree_->changemode_action()});
    activityControl_->addToToolBar(mw_activityToolBar);
}

void MainWindow::updateMenus()
{
    saveAct_->setEnabled(projectLoaded_);
    saveAsAct_->setEnabled(projectLoaded_);

    const bool has_window = activeMdiChild() != nullptr;
    for (QAction* action : {closeAct_, closeAllAct_, tileAct_, cascadeAct_, arrangeAct_, nextAct_, previousAct_})
        action->setEnabled(has_window);
    windowSeparatorAct_->setVisible(has_window);

    deviceTree_->updateMenus();

    importAct_->setEnabled(false);
    exportAct_->setEnabled(false);
    if (selectedDev_ && selectedDev_->state() >= mko::core::dsPaused) {
        importAct_->setEnabled(selectedDev_->is_import_enabled());
        exportAct_->setEnabled(selectedDev_->is_export_enabled());
    }
}

QAction* MainWindow::add_window_entry(QMenu* menu, const QString& text, QWidget* window, const QString& tip)
{
    QAction* entry = menu->addAction(text);
    entry->setCheckable(true);
    entry->setChecked(window && window == activeMdiChild());
    if (!tip.isEmpty())
        entry->setStatusTip(tip);
    connect(entry, &QAction::triggered, windowMapper_, qOverload<>(&QSignalMapper::map));
    windowMapper_->setMapping(entry, window);
    return entry;
}

void MainWindow::updateWindowMenu()
{
    // Submenus of multiple-terminal devices are widgets of the menu: clearing keeps them.
    qDeleteAll(mw_windowMenu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    mw_windowMenu->clear();
    mw_windowMenu->addActions({closeAct_, closeAllAct_});
    mw_windowMenu->addSeparator();
    mw_windowMenu->addActions({nextAct_, previousAct_});
    mw_windowMenu->addSeparator();
    mw_windowMenu->addActions({treeAction_, statAction_});
    {
        // The menu shows the window's state; it does not open or close the window.
        const QSignalBlocker quiet(statAction_);
        statAction_->setChecked(activityControl_->isStatWindowVisible());
    }

    int viewers = 0;
    for (QMdiSubWindow* frame : workspace_->subWindowList(QMdiArea::CreationOrder))
        if (auto* viewer = qobject_cast<StoredTraceViewer*>(frame->widget()))
            add_window_entry(mw_windowMenu, tr("%1: Просмотр трассы %2").arg(++viewers).arg(viewer->fileName()), viewer,
                             tr("Выбрать (активировать) окно"));

    mw_windowMenu->addAction(windowSeparatorAct_);

    const QString tip = tr("Открыть и выбрать (активировать) окно");
    mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
    int number = 0;
    int entries = 0;
    for (int i = 0; i < devices.device_count(); ++i) {
        mko::core::iface::DeviceInfo* device = devices.device_at(i);
        if (mko::core::DeviceControl* control = device->control()) {
            ++number;
            if (mko::core::DeviceWindow* device_window = control->window()) {
                add_window_entry(mw_windowMenu, numbered(number, device_window->windowTitle()), device_window, tip);
                ++entries;
            } else if (dynamic_cast<mko::core::MRTDeviceControl*>(control)) {
                add_several_terminals_menu(number, device);
            } else {
                continue; // a control without a window: neither it nor the inspector is listed
            }
        }
        if (QWidget* inspector = device->inspector()) {
            ++number;
            add_window_entry(mw_windowMenu, numbered(number, inspector->windowTitle()), inspector, tip);
            ++entries;
        }
    }
    windowSeparatorAct_->setVisible(entries > 0);
}

void MainWindow::add_several_terminals_menu(int number, mko::core::iface::DeviceInfo* device)
{
    auto& control = dynamic_cast<mko::core::MRTDeviceControl&>(*device->control());
    QMenu* menu = mw_windowMenu->addMenu(numbered(number, to_qstring(device->name()) + tr(" МРТ")));
    std::vector<int> served;
    for (int address = 0; address < kTerminals; ++address)
        if (control.terminal_control(address))
            served.push_back(address);
    QMenu* groups[4] = {};
    if (served.size() > size_t(kTerminalsWithoutGroups))
        for (int group = 0; group < 4; ++group)
            groups[group] = menu->addMenu(tr("ОУ %1-%2")
                                              .arg(group * 8, 2, 10, QLatin1Char('0'))
                                              .arg(group * 8 + 7, 2, 10, QLatin1Char('0')));
    for (int address : served) {
        QMenu* target = groups[0] ? groups[address / 8] : menu;
        add_window_entry(target, tr("ОУ %1").arg(address), control.terminal_control(address)->window(), QString());
    }
}

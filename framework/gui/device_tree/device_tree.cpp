/*
 * Shows the devices of the device manager as rows and turns menu, tool bar and mouse actions into
 * commands on the selected one. reload() rebuilds the rows from the manager, while the two
 * refresh() methods re-read the rows that exist, the one for a single device limiting how often a
 * burst of events causes a full pass. The actions share current_, the selected row: the mouse sets
 * it through select(), the commands take their device from it, and it must not outlive its row.
 * Changes of the selection are announced by tellSelectedDev.
 */
#include "framework/gui/device_tree/device_tree.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/by_hand.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/critical_box.h"
#include "framework/core/model/device_config.h"
#include "framework/core/msp_error.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_start_stop.h"
#include "framework/core/device_window.h"
#include "framework/core/inspector_close.h"
#include "framework/core/instrument.h"
#include "framework/core/project_save_report.h"
#include "framework/gui/device_tree/dev_name2_dlg.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/device_tree/remap_devices_dlg.h"
#include "framework/gui/gui_resources.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_child.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "framework/gui/override_cursor_guard.h"
#include "framework/io/project/workspace.h"
#include "shared/gui/report_exceptions.h"
#include "shared/gui/dialog_runner.h"
#include "shared/gui/masked_field.h"
#include "shared/gui/popup_menu.h"
#include "shared/gui_qv7/my_widget.h"

#include <QElapsedTimer>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <exception>
#include <memory>

using mko::core::iface::DeviceInfo;

namespace {

// Device events closer than this to the last full refresh update only their own row.
constexpr qint64 kRefreshCoalescingMs = 200;
constexpr int kPollIntervalMs = 5000;

// Counts from the first call, so 0 is a genuine reading; refresh(DeviceInfo*) therefore takes only
// a negative last_refresh_ as "no refresh yet".
qint64 monotonic_ms()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

using mko::core::application;

} // namespace

// The order matters: the actions must exist before they go into the item menu, and the menu before
// reload(), which hands it to every row it creates.
DeviceTree::DeviceTree(MainWindow* main_window, QWidget* parent)
    : QTreeWidget(parent), clock_(monotonic_ms), main_window_(main_window)
{
    init_gui_resources();
    act_connect_ = create_action(QStringLiteral(":/images/connect_yes.png"), tr("Подключить"),
                                 tr("Подключить отключенное устройство"), nullptr, &DeviceTree::connectItem);
    act_disconnect_ = create_action(QStringLiteral(":/images/connect_no.png"), tr("Отключить"),
                                    tr("Отключить подключенное устройство"), nullptr, &DeviceTree::disconnectItem);
    act_changemode_ = create_action(QStringLiteral(":/images/configure.png"), tr("Изменить режим или конфигурацию"),
                                    tr("Изменить режим (роль) устройства или загрузить другую конфигурацию"),
                                    nullptr, &DeviceTree::changemodeItem);
    act_start_ = create_action(QStringLiteral(":/images/player_start.png"), tr("Пуск"), tr("Запустить устройство"),
                               "dt_act_start", &DeviceTree::start);
    act_stop_ = create_action(QStringLiteral(":/images/player_stop.png"), tr("Стоп"), tr("Остановить устройство"),
                              "dt_act_stop", &DeviceTree::stop);
    act_inspect_ = create_action(QStringLiteral(":/images/connect_yes.png"), tr("Инспектировать"),
                                 tr("Инспектировать устройство"), nullptr, &DeviceTree::toggleQv7Item);
    act_devname_ = create_action(QStringLiteral(":/images/name.png"), tr("Имена"),
                                 tr("Задать имя устройства и конфигурации"), "dt_act_devname",
                                 &DeviceTree::editDeviceName);
    act_remap_ = create_action(QStringLiteral(":/images/remap.png"), tr("Переназначить"),
                               tr("Переназначение функций отсутствующих устройств"), "dt_act_remap",
                               &DeviceTree::remapDevices);
    act_delete_ = create_action(QStringLiteral(":/images/delete.png"), QStringLiteral("Удалить"),
                                QStringLiteral("Удалить устройство"), nullptr, &DeviceTree::deleteItem);

    menu_background_ = new QMenu(this);
    menu_item_ = new QMenu(this);
    menu_item_->addActions({act_connect_, act_disconnect_, act_changemode_, act_start_, act_stop_, act_inspect_,
                            act_devname_, act_remap_, act_delete_});

    timer_ = new QTimer(this);
    timer_->setInterval(kPollIntervalMs);
    connect(timer_, &QTimer::timeout, this, &DeviceTree::timeout5s);
    timer_->start();

    setItemsExpandable(true);
    setColumnCount(1);
    setHeaderLabel(tr("Список устройств"));
    connect(this, &QTreeWidget::itemDoubleClicked, this, &DeviceTree::treeItemDoubleClicked);
    mko::core::QMKOEvents* events = application().events();
    // Both signals lead to the refresh() that takes a device, so a burst of them is thinned out
    // there; qOverload picks it from the two methods of that name.
    connect(events, &mko::core::QMKOEvents::DeviceStateChanged, this, qOverload<DeviceInfo*>(&DeviceTree::refresh));
    connect(events, &mko::core::QMKOEvents::DeviceInfoChanged, this, qOverload<DeviceInfo*>(&DeviceTree::refresh));
    setIconSize(QSize(32, 32));
    reload();
}

QSize DeviceTree::sizeHint() const
{
    QSize hint = QTreeWidget::sizeHint();
    // The rows' own widths, with room for the frame and a vertical scroll bar.
    const int rows = sizeHintForColumn(0);
    // The column hint is not positive while there are no rows, and the base hint then stands. With
    // rows 300 wide, a frame of 1 and a scroll bar of 17, the tree asks for 300 + 2 + 17 = 319
    // pixels if the base hint is narrower.
    if (rows > 0) {
        const int decorations = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
        hint.setWidth(qMax(hint.width(), rows + decorations));
    }
    return hint;
}

// Builds an action owned by the tree. A null name leaves the action without an object name. The
// slot is a member pointer called on this tree, so each command shares the same wrapping: the
// ByHand mark lasts for the whole call, and report_exceptions stands between the command and Qt's
// signal delivery, which exceptions must not cross.
QAction* DeviceTree::create_action(const QString& icon, const QString& text, const QString& tip, const char* name,
                                   void (DeviceTree::*slot)())
{
    auto* action = new QAction(QIcon(icon), text, this);
    action->setStatusTip(tip);
    if (name)
        action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, [this, slot] {
        const mko::core::ByHand user; // the tree's menu or tool bar
        report_exceptions([&] { (this->*slot)(); });
    });
    return action;
}

// An empty clock brings back the real one, because refresh(DeviceInfo*) calls clock_ without
// testing it.
void DeviceTree::set_clock(Clock clock)
{
    clock_ = clock ? std::move(clock) : Clock(monotonic_ms);
}

QWidget* DeviceTree::box_parent() const
{
    return main_window_;
}

// Rebuilds the top-level rows and keeps the selection by device, not by row, since clear() deletes
// every item, current_ included. The device is therefore read before clear(). If the manager no
// longer lists it, nothing is selected afterwards. Rows of virtual terminals are not recreated
// here.
void DeviceTree::reload()
{
    DeviceInfo* remembered = current_ ? current_->device() : nullptr;
    clear();
    current_ = nullptr;
    mko::core::DeviceMgr& manager = *application().device_mgr();
    for (int i = 0; i < manager.device_count(); ++i) {
        DeviceInfo* device = manager.device_at(i);
        auto* item = new DeviceItem(device, menu_item_);
        addTopLevelItem(item);
        if (device == remembered)
            current_ = item;
    }
    // Sorted once all rows are in; the order comes from DeviceItem::operator<.
    sortItems(0, Qt::AscendingOrder);
    // Sent even when the same device is selected again, unlike in select(), which reports changes
    // only.
    emit tellSelectedDev(current_ ? current_->device() : nullptr);
    setHeaderLabel(tr("Устройства"));
}

// Re-reads the rows that exist and adds no new ones: a device new to the manager appears only
// through reload().
void DeviceTree::refresh()
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto* item = static_cast<DeviceItem*>(topLevelItem(i));
        item->update();
        if (item->childCount() == 0)
            continue;
        // Child rows stand for the terminals of an open device. Once its state has fallen back to
        // dsReady or below they are removed instead of updated.
        if (item->device()->state() > mko::core::dsReady) {
            for (int c = 0; c < item->childCount(); ++c)
                static_cast<DeviceItem*>(item->child(c))->update();
        } else {
            remove_children(item);
        }
    }
}

// Handles one device event. Soon after a full pass only the row of this device is updated, with
// the same rule for its children as in refresh(); otherwise all rows are read again. A device
// without a row is ignored in the short case.
void DeviceTree::refresh(DeviceInfo* device)
{
    report_exceptions([&] {
        const qint64 now = clock_();
        // With a full pass at 1000, an event at 1150 updates one row and leaves the stamp at 1000,
        // so an event at 1200 runs a full pass again (200 is not below 200). Thus a steady stream
        // of events cannot put the full pass off for ever.
        if (last_refresh_ >= 0 && now - last_refresh_ < kRefreshCoalescingMs) {
            if (DeviceItem* item = findItem(device)) {
                item->update();
                if (item->childCount() > 0 && device->state() <= mko::core::dsReady)
                    remove_children(item);
            }
            return;
        }
        // Stamped before the pass, so events raised while it runs already count as close and do
        // not start another full pass inside it.
        last_refresh_ = now;
        refresh();
    });
}

// Takes the children out of the tree first, then deletes them one at a time. The selection has to
// leave a child before its deletion, because select() still removes the highlight from the old row
// and would otherwise touch a destroyed item.
void DeviceTree::remove_children(QTreeWidgetItem* item)
{
    for (QTreeWidgetItem* child : item->takeChildren()) {
        if (child == current_)
            select(nullptr);
        delete child;
    }
}

// Looks through top-level rows and their children, the only two levels the tree has. The result is
// null for a device without a row, and a found row is good only until the next reload() or
// removal, so callers look it up again after such steps.
DeviceItem* DeviceTree::findItem(DeviceInfo* device) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto* item = static_cast<DeviceItem*>(topLevelItem(i));
        if (item->device() == device)
            return item;
        for (int c = 0; c < item->childCount(); ++c)
            if (static_cast<DeviceItem*>(item->child(c))->device() == device)
                return static_cast<DeviceItem*>(item->child(c));
    }
    return nullptr;
}

bool DeviceTree::hasAbsentDevice() const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        DeviceInfo* device = static_cast<DeviceItem*>(topLevelItem(i))->device();
        // The class is tested first, so mko_dev_info() is asked only of adapters; an absent
        // instrument does not count.
        if (device->dev_class() == mko::core::dcMKO && !device->mko_dev_info()->is_present())
            return true;
    }
    return false;
}

// Takes away the highlight only. current_ stays, so a command can deselect its row and still work
// on it.
void DeviceTree::deselect()
{
    if (current_)
        current_->setSelected(false);
}

// Makes a row current, or none for null. The old row must still be alive, since deselect() touches
// it before current_ moves. Selecting the same row again restores its highlight but sends no
// signal.
void DeviceTree::select(DeviceItem* item)
{
    DeviceItem* old = current_;
    deselect();
    current_ = item;
    if (item) {
        item->setSelected(true);
        setCurrentItem(item);
    }
    if (current_ != old)
        emit tellSelectedDev(current_ ? current_->device() : nullptr);
}

// A device without a row leaves the selection as it was.
void DeviceTree::setSelectedDev(DeviceInfo* device)
{
    if (DeviceItem* item = findItem(device))
        select(item);
}

void DeviceTree::mousePressEvent(QMouseEvent* event)
{
    report_exceptions([&] {
        // Null over empty space, where a press keeps current_ and a right click brings up the
        // background menu instead of a row's.
        auto* hit = static_cast<DeviceItem*>(itemAt(event->pos()));
        if (hit)
            select(hit);
        if (event->button() == Qt::LeftButton) {
            QTreeWidget::mousePressEvent(event);
        } else if (event->button() == Qt::RightButton) {
            QTreeWidget::mousePressEvent(event);
            // select() above has made the row under the cursor current, so the menu opens for that
            // row and not for the one selected before.
            if (hit)
                current_->popupMenu(event->globalPos());
            else
                popup_menu(*menu_background_, event->globalPos());
        }
    });
}

// Enables the actions for the selected device, first by its class and then by its state. A ready
// adapter, for instance, gets connect and inspect; disconnect, start, stop and naming wait until
// it is open.
void DeviceTree::updateMenus()
{
    // The seven flags go by position, in the order of the assignments below. Remap and delete are
    // left out because they follow rules of their own.
    const auto set_all = [&](bool connect, bool disconnect, bool changemode, bool start, bool stop, bool inspect,
                             bool devname) {
        act_connect_->setEnabled(connect);
        act_disconnect_->setEnabled(disconnect);
        act_changemode_->setEnabled(changemode);
        act_start_->setEnabled(start);
        act_stop_->setEnabled(stop);
        act_inspect_->setEnabled(inspect);
        act_devname_->setEnabled(devname);
    };
    // Depends on the whole tree and not on the selection, so it is set before the early returns.
    act_remap_->setEnabled(hasAbsentDevice());
    DeviceInfo* device = current_ ? current_->device() : nullptr;
    if (!device || (device->dev_class() != mko::core::dcMKO && device->dev_class() != mko::core::dcInstr)) {
        set_all(false, false, false, false, false, false, false);
        act_delete_->setEnabled(false);
        return;
    }
    const int state = device->state();
    // An instrument is only connected or disconnected here: it is closed from dsRunning, whereas
    // an adapter has to be stopped before it can be disconnected.
    if (device->dev_class() == mko::core::dcInstr) {
        set_all(state == mko::core::dsReady, state == mko::core::dsRunning, false, false, false, false, false);
        act_delete_->setEnabled(state == mko::core::dsMissing);
        return;
    }
    if (state < mko::core::dsPaused) {
        set_all(state == mko::core::dsReady || state == mko::core::dsInspected, false, false, false, false,
                state >= mko::core::dsReady, false);
        act_delete_->setEnabled(state == mko::core::dsMissing);
    } else {
        // An open adapter keeps the delete entry as the previous selection left it: the
        // device manager refuses to remove a present adapter anyway.
        mko::core::DeviceCommands& commands = *device->commands();
        // Changing the mode begins by disconnecting, so it is offered under the same condition as
        // disconnect.
        const bool can_switch_off = commands.switch_off_command()->is_enabled();
        set_all(false, can_switch_off, can_switch_off, commands.run_command()->is_enabled(),
                commands.stop_command()->is_enabled(), true, true);
    }
    update_inspect_text(device);
}

// The three texts match the three branches of toggleQv7Item(): open a new inspector, bring an
// existing one forward, close the active one. A change to either method must be made in both, or
// the menu will announce something other than what the click does.
void DeviceTree::update_inspect_text(DeviceInfo* device)
{
    QWidget* inspector = device->inspector();
    if (!inspector)
        act_inspect_->setText(tr("Инспектировать"));
    else if (main_window_ && main_window_->activeMdiChild() == inspector)
        act_inspect_->setText(tr("Отключить инспектор"));
    else
        act_inspect_->setText(tr("Показать инспектор"));
}

void DeviceTree::start()
{
    if (!current_)
        return;
    // The guard keeps the wait cursor until start_device() returns or throws.
    OverrideCursorGuard wait(main_window_, Qt::WaitCursor);
    mko::core::start_device(*current_->device());
}

void DeviceTree::stop()
{
    if (current_)
        mko::core::stop_device(*current_->device());
}

// Removes an adapter from the project after a question. The manager decides: if it refuses,
// neither the project nor the row changes. The identity is read before the removal, and the device
// is not used after it.
void DeviceTree::deleteItem()
{
    if (!current_ || current_->isVirtual() || current_->device()->dev_class() != mko::core::dcMKO)
        return;
    DeviceInfo* device = current_->device();
    const QString identity = to_qstring(device->mko_dev_info()->dev_id().to_string());
    const bool yes = mko::core::ask_question(
        box_parent(), QStringLiteral("Удалить устройство ") + identity,
        QStringLiteral("Вы действительно хотите удалить из проекта\nинформацию об устройствe %1\nи всех его "
                       "прежних конфигурациях ?")
            .arg(identity));
    if (!yes || !application().device_mgr()->remove_device(device))
        return;
    mko::core::save_project_reporting(*application().workspace());
    // The item's destructor takes the row out of the tree. select(nullptr) would not do after
    // this, as it would reach the deleted row through current_; hence the pointer is cleared and
    // the signal sent by hand.
    delete current_;
    current_ = nullptr;
    // Whoever follows the selection must not keep the removed record.
    emit tellSelectedDev(nullptr);
}

void DeviceTree::editDeviceName()
{
    if (!current_)
        return;
    DeviceInfo* device = current_->device();
    if (device->dev_class() != mko::core::dcMKO) {
        mko::core::Output::error(
            tr("(%1, %2) Внутренняя ошибка: данное устройство не является MKO устройством")
                .arg(QString::fromLatin1(Q_FUNC_INFO))
                .arg(__LINE__));
        return;
    }
    // The dialog edits a copy of the device's name but gets the configuration's name itself by
    // pointer, or null when the device has no open configuration. If it returns false, nothing is
    // stored.
    std::string user_name = device->user_name();
    mko::core::DeviceControl* control = device->control();
    mko::core::DeviceConfig* config = control ? control->config() : nullptr;
    if (!DevName2Dlg::edit_names(device->mko_dev_info()->dev_id().to_string(), box_parent(), &user_name,
                                 config ? &config->name : nullptr))
        return;
    // Both names go into the project written now: a signal or a crash before the next
    // save keeps them.
    device->set_user_name(user_name);
    device->store_record();
    if (config) {
        // Marked before the attempt to store, so the mark is set even if storing throws.
        config->set_modified();
        // A configuration that cannot be stored keeps its new name for the next save; the
        // device's name is written all the same.
        try {
            mko::core::save_to_workspace(*config);
        } catch (const std::exception& error) {
            mko::core::Output::error(to_qstring(error.what()));
        }
    }
    mko::core::save_project_reporting(*application().workspace());
    // The row and the window title are brought up to date here directly, without waiting for a
    // device event.
    current_->update();
    if (control && control->window())
        control->window()->updateWindowTitle();
}

void DeviceTree::remapDevices()
{
    RemapDevicesDlg dialog(box_parent(), current_ ? current_->device() : nullptr);
    if (run_dialog(dialog) != QDialog::Accepted)
        return;
    mko::core::save_project_reporting(*application().workspace());
    // refresh() would not do: it keeps the top-level rows and their order as they are, while
    // reload() reads the manager's list again.
    reload();
}

// Opens, brings forward or closes the inspector of the selected adapter, depending on whether it
// exists and is the active child window. Each way through ends in a full refresh of the rows.
void DeviceTree::toggleQv7Item()
{
    if (!current_) {
        refresh();
        return;
    }
    deselect();
    DeviceInfo* device = current_->device();
    // -1 stands for a device without an adapter record, for which there is nothing to inspect.
    const int adapter_number = device->mko_dev_info() ? device->mko_dev_info()->dev_no() : -1;
    if (adapter_number == -1) {
        refresh();
        return;
    }
    QWidget* inspector = device->inspector();
    QMdiArea* workspace = main_window_ ? main_window_->workspace() : nullptr;
    // With no inspector and no active child both sides are null and this comes out true, so the
    // missing inspector has to be tested first below.
    const bool active = main_window_ && main_window_->activeMdiChild() == inspector;
    if (!inspector) {
        openInspector(device, adapter_number);
    } else if (!active) {
        // Clears the minimized bit alone, so a maximized window stays maximized.
        inspector->setWindowState(inspector->windowState() & ~Qt::WindowMinimized);
        showInspector(inspector, workspace);
    } else {
        mko::core::close_inspector(*device);
    }
    refresh();
}

void DeviceTree::openInspector(DeviceInfo* device, int adapter_number)
{
    // Owned here until the adapter is known to be open: the early return on a zero handle destroys
    // the window, and the device never gets to hold it.
    auto window = std::make_unique<MyWidget>(adapter_number);
    if (window->accessHandle() == 0) {
        mko::core::show_critical_box(
            nullptr, tr("Ошибка открытия устройства"),
            tr("Ошибка открытия инспектора устройства,\nсообщение:\n") +
                to_qstring(msp::error_name(window->libraryError(), window->systemError())));
        return;
    }
    // Return writes a register field with a gap as it reads: "1_34" is 1034, "7___" is 7.
    fill_gaps_in_masked_fields(window.get());
    MyWidget* shown = window.release(); // the device holds it until the tree deletes it
    showInspector(shown, main_window_ ? main_window_->workspace() : nullptr);
    // From here on toggleQv7Item() finds the inspector and shows or closes it instead of opening a
    // second one.
    device->set_inspector(shown);
}

void DeviceTree::showInspector(QWidget* inspector, QMdiArea* workspace)
{
    // Through the main window, so that a frame the user closed shows again with the window.
    if (main_window_) {
        main_window_->showChild(inspector);
        return;
    }
    if (auto* child = qobject_cast<MdiChild*>(inspector); child && workspace && child->frame())
        workspace->setActiveSubWindow(child->frame());
    inspector->show();
}

void DeviceTree::itemProperties()
{
    if (current_)
        current_->properties();
}

// Updates no row itself; rows follow the device signals connected in the constructor. The check is
// wrapped because an exception must not escape into Qt's timer delivery.
void DeviceTree::timeout5s()
{
    report_exceptions([] { application().device_mgr()->periodic_check(); });
}

// Opening and closing devices from the device tree: the connect, disconnect and
// change-mode commands, the double click, the hand-over of a device to the module of its
// mode, and the autostart of the devices a loaded project left open or running.

#include "framework/gui/device_tree/device_tree.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Module.h"
#include "framework/core/Output.h"
#include "framework/core/base/error_causes.h"
#include "framework/core/base/text.h"
#include "framework/core/by_hand.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_control.h"
#include "framework/core/device_hold.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_switch_off.h"
#include "framework/core/device_window.h"
#include "framework/core/instrument.h"
#include "framework/core/model/device_config.h"
#include "framework/core/mrt_device_control.h"
#include "framework/core/msp_error.h"
#include "framework/core/program_end.h"
#include "framework/core/project_save_report.h"
#include "framework/core/trace_export_mark.h"
#include "framework/core/unseen_box.h"
#include "framework/core/vrt_device_info.h"
#include "framework/gui/device_tree/device_item.h"
#include "framework/gui/device_tree/virtual_device_item.h"
#include "framework/gui/dialogs/restart_dlg.h"
#include "framework/gui/dialogs/select_config_dialog.h"
#include "framework/gui/main_window.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "framework/gui/override_cursor_guard.h"
#include "shared/activity/control.h"
#include "shared/activity/statwindow.h"
#include "shared/gui/dialog_runner.h"
#include "shared/gui/gui_utils.h"
#include "shared/gui/report_exceptions.h"

#include <QCoreApplication>
#include <QMdiArea>

#include <QStatusBar>

#include <exception>
#include <vector>

using mko::core::iface::DeviceInfo;

namespace {

using mko::core::application;

constexpr uint16_t kSeveralTerminals = 0x40;
// Devices started in this order after an autostart: terminals and monitors first, then
// testers, bus controllers last, so that the controllers find the bus ready.
constexpr uint16_t kStartPasses[] = {0x46, 0x20, 0x01};
constexpr int kSettleMs = 400;

void settle()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kSettleMs);
}

// A copy of the configuration becomes a new configuration of the project, named as a clone.
void clone_config(mko::core::DeviceConfig& config)
{
    config.init_id();
    const std::string prefix = to_std_string(QStringLiteral("Клон:"));
    if (!config.name.empty() && config.name.find(prefix) == std::string::npos)
        config.name = prefix + ' ' + config.name;
    mko::core::save_to_workspace(config);
}

// What the project remembers for the next load: the mode and configuration of this open,
// and still whether the device was running when the project was saved.
void record_open(DeviceInfo& device)
{
    const mko::core::DeviceState remembered = device.demand_state();
    device.store_state();
    device.set_demand_state(remembered);
    // The project written below holds the record as it now stands.
    device.store_record();
    device.notify_state_changed();
    mko::core::save_project_reporting(*application().workspace());
}

// Takes a control that failed half-way off its device again and destroys it with its
// window; the control closes its adapter.
void undo_open(DeviceInfo& device, mko::core::DeviceControl* control)
{
    if (control) {
        if (device.control() == control)
            device.set_control(nullptr);
        delete control;
    }
    device.notify_state_changed();
}

mko::DevConfigID* stored_or_null(mko::DevConfigID* config)
{
    return config && config->confno != -1 ? config : nullptr;
}

} // namespace

bool DeviceTree::openDevice(DeviceInfo* device, unsigned short mode, mko::DevConfigID* config, bool clone)
{
    auto* record = dynamic_cast<mko::core::DeviceInfo*>(device);
    if (device->dev_class() != mko::core::dcMKO || !record) {
        mko::core::Output::error(tr("(%1, %2) Внутренняя ошибка: данное устройство не является MKO устройством")
                                     .arg(QString::fromLatin1(Q_FUNC_INFO))
                                     .arg(__LINE__));
        return false;
    }
    if (dynamic_cast<mko::core::VRTDeviceInfo*>(device))
        return open_virtual_terminal(device, config, clone);

    mko::core::Module* module = application().module_mgr()->find(mode);
    if (!module)
        return false;
    mko::core::CoreDevice* adapter = device->mko_dev();
    // A device keeps one control: a second beside it would drive the device as well.
    if (!adapter || device->control())
        return false;
    if (!adapter->open(0)) {
        show_critical_std(window(),
                          msp::error_message(adapter->library_error(), "OpenEx(%i): ", int(adapter->dev_no())));
        return false;
    }
    mko::core::DeviceControl* control = nullptr;
    try {
        control = module->open(adapter, record, stored_or_null(config), mko::core::WithWindow::yes);
        if (!control) {
            // The module made nothing of the device: it stays closed.
            adapter->close();
            return false;
        }
        device->set_control(control);
        if (clone)
            clone_config(*control->config());
        record_open(*device);
        if (device->current_mode() == kSeveralTerminals)
            if (DeviceItem* item = findItem(device))
                add_virtual_items(item);
        return true;
    } catch (const std::exception& error) {
        // Nothing stays half-open: no control, no window, the adapter closed. The module
        // may have attached its control itself before it failed.
        undo_open(*device, control ? control : device->control());
        adapter->close();
        show_critical_tr(window(), text_with_causes(error).c_str());
        return false;
    }
}

bool DeviceTree::open_virtual_terminal(DeviceInfo* device, mko::DevConfigID* config, bool clone)
{
    auto* terminal = dynamic_cast<mko::core::VRTDeviceInfo*>(device);
    mko::core::DeviceControl* control = nullptr;
    try {
        if (!terminal->owner())
            throw std::runtime_error("the virtual terminal belongs to no device");
        control = terminal->owner()->create_terminal_control(terminal->rt_address(), stored_or_null(config));
        if (!control)
            return false;
        device->set_control(control);
        if (clone)
            clone_config(*control->config());
        record_open(*device);
        return true;
    } catch (const std::exception& error) {
        undo_open(*device, control ? control : device->control());
        show_critical_tr(window(), text_with_causes(error).c_str());
        return false;
    }
}

void DeviceTree::add_virtual_items(DeviceItem* item)
{
    DeviceInfo* device = item->device();
    if (device->current_mode() != kSeveralTerminals || item->childCount() > 0)
        return;
    if (device->state() != mko::core::dsPaused && device->state() != mko::core::dsRunning)
        return;
    auto* several = dynamic_cast<mko::core::MRTDeviceControl*>(device->control());
    if (!several)
        return;
    for (int index = 0; index < 32; ++index)
        item->addChild(new VirtualDeviceItem(several->virtual_device(index), menu_item_));
    expandItem(item);
}

bool DeviceTree::openWithDialog(DeviceInfo* device)
{
    if (!device)
        return false;
    const QString title = tr("Ошибка открытия устройства");
    switch (device->state()) {
    case mko::core::dsMissing:
        mko::core::show_critical_box(nullptr, title, tr("Открытие невозможно.\nУстройство не обнаружено."));
        return false;
    case mko::core::dsBusy:
        mko::core::show_critical_box(nullptr, title,
                                     tr("Открытие невозможно.\nУстройство занято другим приложением."));
        return false;
    default:
        break;
    }
    if (device->dev_class() == mko::core::dcInstr) {
        const bool started = device->instr()->open();
        device->notify_state_changed();
        return started;
    }
    if (device->control())
        return true;
    SelectConfigDialog dialog(device, window());
    if (run_dialog(dialog) != QDialog::Accepted || dialog.mode() == 0)
        return false;
    mko::DevConfigID chosen = dialog.config_id();
    return openDevice(device, dialog.mode(), &chosen, dialog.clone_selected());
}

bool DeviceTree::openItem(DeviceItem* item)
{
    OverrideCursorGuard wait(main_window_, Qt::WaitCursor);
    DeviceInfo* device = item->device();
    if (device->state() <= mko::core::dsInspected && !openWithDialog(device))
        return false;
    if (device->dev_class() == mko::core::dcInstr)
        return true;
    mko::core::DeviceControl* control = device->control();
    if (!main_window_ || !control || !control->window())
        return true;
    mko::core::DeviceWindow* window = control->window();
    window->updateWindowTitle();
    QMdiArea* workspace = main_window_->workspace();
    MdiSubWindow* frame = window->enter(workspace);
    frame->show();
    window->show();
    frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
    if (workspace->activeSubWindow() != frame)
        workspace->setActiveSubWindow(frame);
    return true;
}

void DeviceTree::connectItem()
{
    if (current_) {
        deselect();
        if (!openItem(current_))
            return;
    }
    refresh();
}

void DeviceTree::treeItemDoubleClicked(QTreeWidgetItem*, int)
{
    const mko::core::ByHand user;
    report_exceptions([&] {
        if (!current_)
            return;
        deselect();
        if (!openItem(current_))
            return;
        if (current_)
            current_->update();
    });
}

void DeviceTree::disconnectItem()
{
    DeviceItem* selected = current_;
    if (selected) {
        deselect();
        DeviceInfo* device = selected->device();
        const QString title = tr("Ошибка закрытия устройства");
        if (device->dev_class() == mko::core::dcInstr) {
            device->instr()->close();
            device->notify_state_changed();
        } else {
            switch (device->state()) {
            case mko::core::dsReady:
            case mko::core::dsInspected:
            case mko::core::dsPaused: {
                // A device a running script holds is the script's to close, with its window
                // or without; one opened without a window is closed through its control, as
                // a project command does.
                if (mko::core::is_held(device) && device->control()) {
                    mko::core::show_critical_box(
                        nullptr, title,
                        tr("Закрытие невозможно.\nУстройство %1 используется выполняемым сценарием.")
                            .arg(to_qstring(device->name())));
                    break;
                }
                // Its window, the progress box over it and its trace stay while the export runs.
                if (device->control() && mko::core::trace_export_running(*device)) {
                    mko::core::show_critical_box(
                        nullptr, title,
                        tr("Закрытие невозможно.\nВыполняется экспорт трассы устройства %1.")
                            .arg(to_qstring(device->name())));
                    break;
                }
                OverrideCursorGuard wait(main_window_, Qt::WaitCursor);
                select(nullptr);
                if (device->control())
                    mko::core::switch_off_device(*device);
                else
                    device->commands()->switch_off_command()->exec();
                device->notify_state_changed();
                device->store_state();
                break;
            }
            case mko::core::dsMissing:
                mko::core::show_critical_box(nullptr, title, tr("Закрытие невозможно.\nУстройство не обнаружено."));
                break;
            case mko::core::dsRunning:
                mko::core::show_critical_box(nullptr, title, tr("Закрытие невозможно.\nУстройство запущено."));
                break;
            case mko::core::dsBusy:
                mko::core::show_critical_box(nullptr, title,
                                             tr("Закрытие невозможно.\nУстройство занято другим приложением."));
                break;
            }
        }
    }
    refresh();
    // The item may have gone with the device's virtual terminals.
    select(holds(selected) ? selected : nullptr);
}

bool DeviceTree::holds(QTreeWidgetItem* item) const
{
    if (!item)
        return false;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        if (top == item)
            return true;
        for (int c = 0; c < top->childCount(); ++c)
            if (top->child(c) == item)
                return true;
    }
    return false;
}

void DeviceTree::changemodeItem()
{
    if (!current_)
        return;
    DeviceInfo* device = current_->device();
    disconnectItem();
    DeviceItem* item = findItem(device);
    // A device that stayed open (refused, or still running) told why: no mode is asked for.
    if (!item || device->control())
        return;
    item->update();
    current_ = item;
    connectItem();
    restoreWindowParameters(device);
    if ((item = findItem(device)))
        item->update();
}

void DeviceTree::restoreWindowParameters(DeviceInfo* device)
{
    mko::core::DeviceControl* control = device->control();
    if (control && control->window())
        control->window()->restoreParameters();
}

void DeviceTree::showProgress(const QString& text)
{
    if (!main_window_)
        return;
    if (text.isEmpty())
        main_window_->statusBar()->clearMessage();
    else
        main_window_->statusBar()->showMessage(text);
    // Drawn now: the next adapter opens before the event loop turns again.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DeviceTree::autostart(RestartQuestion question)
{
    if (hasAbsentDevice())
        return;
    mko::core::DeviceMgr& manager = *application().device_mgr();
    std::vector<DeviceInfo*> reopened;
    bool complete = true;
    {
        OverrideCursorGuard wait(main_window_, Qt::WaitCursor);
        auto to_reopen = [](DeviceInfo* device) {
            return device->demand_state() > mko::core::dsReady && device->state() == mko::core::dsReady;
        };
        int total = 0;
        for (int i = 0; i < manager.device_count(); ++i)
            total += to_reopen(manager.device_at(i));
        const QString before = main_window_ ? main_window_->statusBar()->currentMessage() : QString();
        int done = 0;
        for (int i = 0; i < manager.device_count(); ++i) {
            DeviceInfo* device = manager.device_at(i);
            if (!to_reopen(device))
                continue;
            DeviceItem* item = findItem(device);
            if (!item)
                return;
            // Opening an adapter takes a while: the status bar tells which one and how far.
            showProgress(tr("Восстановление устройств: %1 (%2 из %3)")
                             .arg(to_qstring(device->name()))
                             .arg(++done)
                             .arg(total));
            // The program is to end (a termination signal, taken while the event loop
            // turned): nothing more is opened, and nobody is asked about restarting.
            if (mko::core::ProgramEnd::instance().requested())
                break;
            mko::DevConfigID config = device->lastConfigId();
            if (openDevice(device, device->demand_mode(), &config, false)) {
                if ((item = findItem(device)))
                    openItem(item);
                restoreWindowParameters(device);
                settle();
            }
        }
        if (total > 0)
            showProgress(before);
        if (main_window_)
            main_window_->activityControl()->restart();
        for (int i = 0; i < manager.device_count(); ++i) {
            DeviceInfo* device = manager.device_at(i);
            if (device->demand_state() < mko::core::dsPaused)
                continue;
            if (device->state() < mko::core::dsPaused) {
                complete = false;
                break;
            }
            reopened.push_back(device);
        }
    }
    if (!complete || reopened.empty() || question == RestartQuestion::never
        || mko::core::ProgramEnd::instance().requested())
        return;
    RestartDlg dialog(reopened, main_window_);
    if (!dialog_can_be_answered()) {
        // Nobody sees the question: it is printed and answered as its default button (OK)
        // answers it, so the devices run again as they ran when the project was saved.
        mko::core::print_unseen_box(dialog.windowTitle(), dialog.as_text());
        dialog.accept();
    } else if (run_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    // The answer, which devices are to run, is the project's from now on.
    for (DeviceInfo* device : reopened)
        device->store_record();
    mko::core::save_project_reporting(*application().workspace());
    OverrideCursorGuard wait(main_window_, Qt::WaitCursor);
    for (uint16_t mask : kStartPasses)
        for (DeviceInfo* device : reopened)
            if ((device->demand_mode() & mask) && device->demand_state() == mko::core::dsRunning) {
                device->commands()->run_command()->exec();
                settle();
            }
}

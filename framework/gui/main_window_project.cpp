// The project commands of the main window: new, open, save and save as of the project
// file, a project file held by another program, giving up the current project while
// devices run, import and export of the selected device, and stored traces.

#include "framework/gui/main_window.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_info.h"
#include "framework/core/device_hold.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_switch_off.h"
#include "framework/core/device_window.h"
#include "framework/core/inspector_close.h"
#include "framework/core/project_save_report.h"
#include "framework/core/settings_group.h"
#include "framework/core/trace_export_mark.h"
#include "framework/gui/busy_project_question.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/free_file_name.h"
#include "framework/gui/mdi/mdi_sub_window.h"
#include "framework/gui/mdi/stored_trace_viewer.h"
#include "framework/gui/project_files.h"
#include "framework/gui/stored_trace_viewers.h"
#include "framework/gui/ws_clone_dlg.h"
#include "framework/io/project/workspace.h"
#include "shared/gui/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include <exception>

namespace {

constexpr int kStatusMs = 2000;
// Given to the save dialogs, so that their overwrite question covers the final name.
const QString kProjectSuffix = QStringLiteral("mkows");
constexpr int kOpened = 0;
constexpr int kNotAWorkspace = 100;
constexpr int kHeldByAnotherProgram = 102;

using Unsaved = mko::core::MKOApplication::Unsaved;
using OwnFile = mko::core::MKOApplication::OwnFile;

using mko::core::application;

QString display_title()
{
    return to_qstring(app_display_name());
}

QString device_name(const mko::core::iface::DeviceInfo& device)
{
    return to_qstring(device.name());
}

// `one` for a single device, else `several`, with the names for %1.
QString naming_devices(const QStringList& names, const QString& one, const QString& several)
{
    return (names.size() == 1 ? one : several).arg(names.join(QStringLiteral(", ")));
}

// The box of a project command abandoned before anything was written: what was not done,
// why, and whether other devices were switched off meanwhile.
QString abandoned_command_text(const QString& not_done, const QString& reason, bool others_switched_off)
{
    QString text = not_done + QLatin1Char('\n') + MainWindow::tr("Причина: %1").arg(reason);
    if (others_switched_off)
        text += QLatin1Char('\n') + MainWindow::tr("Остальные устройства отключены");
    return text;
}

// A trace export turns the event loop under its progress box: the project is not given up
// beneath it (its devices' windows, the box and the trace would go). Refused with the box
// of a project command, before any dialog of the command opens.
bool refused_during_trace_export(const QString& not_done)
{
    if (!mko::core::any_trace_export_running())
        return false;
    const QStringList exporting = mko::core::devices_exporting_traces(*application().device_mgr());
    mko::core::Output::error(abandoned_command_text(not_done, mko::core::trace_export_reason(exporting), false));
    return true;
}

} // namespace

void MainWindow::show_status(const QString& text)
{
    statusBar()->showMessage(text, kStatusMs);
}

void MainWindow::project_opened(bool set_title)
{
    deviceTree_->reload();
    projectLoaded_ = true;
    if (set_title)
        updateTitle();
}

bool MainWindow::confirmProjectClose(bool* saved)
{
    if (!storeProjectBeforeLeaving(saved))
        return false;
    const DevicesSwitchedOff result = switchOffDevices();
    if (result.left_open.isEmpty())
        return true;
    if (result.some_switched_off)
        recordDevicesSwitchedOff();
    return false;
}

void MainWindow::recordDevicesSwitchedOff()
{
    application().device_mgr()->sync_devices(mko::core::DeviceMgr::syncStates);
    mko::core::save_project_reporting(*application().workspace());
}

bool MainWindow::storeProjectBeforeLeaving(bool* saved)
{
    mko::core::DeviceMgr& devices = *application().device_mgr();
    bool running = false;
    for (int i = 0; i < devices.device_count() && !running; ++i)
        running = devices.device_at(i)->is_running();
    if (running
        && !mko::core::ask_question(this, QStringLiteral("Подтверждение - ") + display_title(),
                                    QStringLiteral("Имеются работающие устройства,\nвы уверены, что хотите закрыть "
                                                   "текущий проект ?")))
        return false;

    const bool written = devices.keep_for_next_start(mko::core::DeviceMgr::UnwrittenTold::by_caller);
    mko::io::Workspace& workspace = *application().workspace();
    if (saved)
        *saved = written;
    if (!written) {
        workspace.take_unreported_save_error(); // told here, not again by the next save
        const QString reason = mko::core::project_save_error_text(workspace);
        if (!mko::core::ask_question(this, QStringLiteral("Подтверждение - ") + display_title(),
                                     tr("Ошибка записи в файл") + QStringLiteral("\n") + reason + QStringLiteral("\n")
                                         + tr("Продолжить без сохранения?")))
            return false;
    }
    return true;
}

MainWindow::DevicesSwitchedOff MainWindow::switchOffDevices()
{
    // The devices no longer in the list (a window may close others) are not touched.
    mko::core::DeviceMgr& devices = *application().device_mgr();
    DevicesSwitchedOff result;
    // The project being left remembers its open devices: its next load opens them again.
    const mko::core::OpenStatesKept kept;
    for (int i = 0; i < devices.device_count(); ++i) {
        mko::core::iface::DeviceInfo* device = devices.device_at(i);
        // An inspector goes like an open device: the records bound afresh would not know it.
        mko::core::close_inspector(*device);
        if (device->control() && mko::core::switch_off_device(*device))
            result.some_switched_off = true;
    }
    for (int i = 0; i < devices.device_count(); ++i)
        if (devices.device_at(i)->control())
            result.left_open << device_name(*devices.device_at(i));
    return result;
}

bool MainWindow::devicesFreeToSwitchOff(const QString& not_done)
{
    if (refused_during_trace_export(not_done)) {
        updateMenus();
        return false;
    }
    mko::core::DeviceMgr& devices = *application().device_mgr();
    QStringList held;
    for (int i = 0; i < devices.device_count(); ++i)
        if (mko::core::is_held(devices.device_at(i)))
            held << device_name(*devices.device_at(i));
    if (held.isEmpty())
        return true;
    const QString reason = naming_devices(held, tr("устройство %1 используется выполняемым сценарием"),
                                          tr("устройства %1 используются выполняемым сценарием"));
    mko::core::Output::error(abandoned_command_text(not_done, reason, false));
    updateMenus();
    return false;
}

bool MainWindow::switchOffForCommand(const QString& not_done, bool* switched_off)
{
    const DevicesSwitchedOff result = switchOffDevices();
    if (switched_off)
        *switched_off = result.some_switched_off;
    if (result.left_open.isEmpty())
        return true;
    if (result.some_switched_off)
        recordDevicesSwitchedOff();
    const QString reason = naming_devices(result.left_open, tr("не удалось отключить устройство %1"),
                                          tr("не удалось отключить устройства %1"));
    mko::core::Output::error(abandoned_command_text(not_done, reason, result.some_switched_off));
    updateMenus();
    return false;
}

bool MainWindow::leaveProjectForCommand(const QString& not_done, bool* saved, bool* switched_off)
{
    // Refused before the question: a running script keeps its devices whatever the answer.
    return devicesFreeToSwitchOff(not_done) && storeProjectBeforeLeaving(saved)
        && switchOffForCommand(not_done, switched_off);
}

void MainWindow::tell_write_failure(const QString& file, const QString& status, bool devices_switched_off)
{
    QString text = mko::core::project_write_failure_text(file, application().failure_reason());
    // The devices are not switched on again by themselves: the user must not look for them
    // running, nor a later start open them again.
    if (devices_switched_off) {
        recordDevicesSwitchedOff();
        text += QLatin1Char('\n')
            + tr("Устройства отключены, открытым остается проект %1")
                  .arg(QDir::toNativeSeparators(application().project_file()));
    }
    mko::core::Output::error(text);
    show_status(status);
}

QString MainWindow::chooseProjectTarget(const QString& caption, bool open_project_allowed, const QString& status)
{
    const QString chosen =
        fileDialogGetSaveFileName(this, caption, project_dialog_folder(), project_file_filter(), kProjectSuffix);
    if (chosen.isEmpty()) {
        updateMenus();
        return QString();
    }
    const QString file = with_default_project_suffix(chosen);
    // A file the project cannot be written into is refused while the open project goes on
    // as it is, its devices running.
    if (application().check_project_target(file, open_project_allowed ? OwnFile::allowed : OwnFile::refused) != 0) {
        tell_write_failure(file, status);
        updateMenus();
        return QString();
    }
    return file;
}

void MainWindow::newFile()
{
    const QString not_created = tr("Ошибка. Проект не создан");
    if (refused_during_trace_export(tr("Проект не создан"))) {
        updateMenus();
        return;
    }
    const QString file = chooseProjectTarget(tr("Создать проект"), false, not_created);
    if (file.isEmpty())
        return;
    // Nothing is written before every device is off: a device that stays open abandons
    // the command with the chosen file as it was.
    bool saved = true;
    bool switched_off = false;
    if (!leaveProjectForCommand(tr("Проект %1 не создан").arg(QDir::toNativeSeparators(file)), &saved,
                                &switched_off))
        return;
    selectedDev_ = nullptr; // the device records may be bound again
    if (application().new_project(file, saved ? Unsaved::refuse : Unsaved::give_up)) {
        project_opened(true);
        show_status(tr("Проект создан"));
    } else {
        deviceTree_->reload();
        tell_write_failure(file, not_created, switched_off);
    }
    updateMenus();
}

void MainWindow::tell_open_failure(int code, const QString& file)
{
    QString text = (code == kNotAWorkspace ? tr("Неверный формат файла") : tr("Ошибка чтения файла"))
        + QLatin1Char(' ') + QDir::toNativeSeparators(file);
    const QString reason = application().failure_reason();
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + tr("Причина: %1").arg(reason);
    mko::core::Output::error(text);
}

void MainWindow::open()
{
    if (refused_during_trace_export(tr("Проект не открыт"))) {
        updateMenus();
        return;
    }
    const QString chosen = fileDialogGetOpenFileName(this, tr("Открыть проект"), project_dialog_folder(),
                                                     project_file_filter(), nullptr, QFileDialog::Options());
    if (chosen.isEmpty()) {
        updateMenus();
        return;
    }
    const QString file = with_default_project_suffix(chosen);
    // A file that cannot become the project is refused while the open one goes on as it
    // is: its devices are neither switched off nor stored as closed for a file that was
    // never going to open.
    const int usable = application().check_project_file(file);
    if (usable == kHeldByAnotherProgram) {
        loadFile(file);
        return;
    }
    if (usable != kOpened) {
        tell_open_failure(usable, file);
        updateMenus();
        return;
    }
    bool saved = true;
    bool switched_off = false;
    if (!leaveProjectForCommand(tr("Проект %1 не открыт").arg(QDir::toNativeSeparators(file)), &saved,
                                &switched_off))
        return;
    selectedDev_ = nullptr;
    const int result = application().open_project(file, saved ? Unsaved::refuse : Unsaved::give_up);
    // Not opened: the project of before stays open, its devices switched off.
    if (result != kOpened && switched_off)
        recordDevicesSwitchedOff();
    switch (result) {
    case kOpened:
        project_opened(true);
        deviceTree_->autostart();
        break;
    case kHeldByAnotherProgram:
        deviceTree_->reload();
        loadFile(file);
        return;
    default:
        deviceTree_->reload();
        tell_open_failure(result, file);
        break;
    }
    updateMenus();
}

void MainWindow::loadFile(const QString& busy_file)
{
    QString copy = make_free_file_name(busy_file);
    const QString previous = application().project_file();
    const int answer = ask_busy_project(busy_file, copy, previous, this);
    const int choice = answer == kBusyProjectRejected ? int(WSCloneDlg::chReturn) : answer;
    if (choice != WSCloneDlg::chClone && choice != WSCloneDlg::chReturn && choice != WSCloneDlg::chExit)
        return;

    bool go_back = choice == WSCloneDlg::chReturn;
    bool switched_off = false;
    if (choice == WSCloneDlg::chClone) {
        // Asked while the current project was still whole: it is given up for the copy only.
        if (!leaveProjectForCommand(tr("Проект %1 не открыт").arg(QDir::toNativeSeparators(copy)), nullptr,
                                    &switched_off))
            return;
        if (!is_free_file_name(copy))
            copy = make_free_file_name(busy_file);
        selectedDev_ = nullptr;
        if (application().open_project_copy(busy_file, copy, Unsaved::give_up)) {
            project_opened(true);
            deviceTree_->autostart();
            updateMenus();
            return;
        }
        deviceTree_->reload();
        mko::core::show_critical_box(this, tr("Ошибка"),
                                     tr("Ошибка открытия файла %1. Будет выполнен возврат к прежнему рабочему "
                                        "пространству %2")
                                         .arg(short_file_name(copy), short_file_name(previous)));
        go_back = true;
    }
    if (go_back) {
        selectedDev_ = nullptr;
        if (application().workspace()->is_open()
            || application().open_project(previous, Unsaved::give_up) == kOpened) {
            if (switched_off)
                recordDevicesSwitchedOff();
            project_opened(false);
            updateMenus();
            return;
        }
        mko::core::show_critical_box(this, tr("Ошибка"),
                                     tr("Ошибка открытия файла %1. Приложение будет закрыто.")
                                         .arg(short_file_name(previous)));
    }
    QApplication::closeAllWindows();
}

void MainWindow::save()
{
    if (application().device_mgr()->keep_for_next_start(mko::core::DeviceMgr::UnwrittenTold::by_caller)) {
        show_status(tr("Проект сохранен"));
        return;
    }
    mko::io::Workspace& workspace = *application().workspace();
    workspace.take_unreported_save_error();
    mko::core::Output::error(mko::core::project_write_failure_text(workspace.file_name(), workspace.failure_reason()));
    show_status(tr("Ошибка. Проект не сохранен"));
}

void MainWindow::saveAs()
{
    const QString not_saved = tr("Ошибка. Проект не сохранен");
    if (refused_during_trace_export(tr("Проект не сохранен"))) {
        updateMenus();
        return;
    }
    // Under its own name the project is simply saved.
    const QString file = chooseProjectTarget(tr("Сохранить проект как..."), true, not_saved);
    if (file.isEmpty())
        return;
    // The project under its new name is taken up like any other: its devices start closed.
    // They are switched off before anything is written, so that a device that stays open
    // abandons the command with the chosen file as it was.
    bool saved = true;
    bool switched_off = false;
    if (!leaveProjectForCommand(tr("Проект не сохранен в файл %1").arg(QDir::toNativeSeparators(file)), &saved,
                                &switched_off))
        return;
    if (!application().save_project_as(file, saved ? Unsaved::refuse : Unsaved::give_up)) {
        tell_write_failure(file, not_saved, switched_off);
        updateMenus();
        return;
    }
    deviceTree_->refresh();
    projectLoaded_ = true;
    show_status(tr("Проект сохранен"));
    updateTitle();
    updateMenus();
}

void MainWindow::import()
{
    if (selectedDev_)
        selectedDev_->commands()->import_command()->exec();
}

void MainWindow::Export()
{
    if (selectedDev_)
        selectedDev_->commands()->export_command()->exec();
}

void MainWindow::open_file_with_trace()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    SettingsGroup folders = show_trace_dir_settings();
    QString selected_filter;
    const QString file = fileDialogGetOpenFileName(this, tr("Выберите файл с трассой"), folders.dir_for_import_trace(),
                                                   trace_file_filter(), &selected_filter, QFileDialog::Options());
    qDebug("%s: filter %s", Q_FUNC_INFO, qUtf8Printable(selected_filter));
    if (file.isEmpty())
        return;
    folders.set_dir_for_import_trace(QFileInfo(file).absolutePath());
    try {
        StoredTraceViewer* viewer = create_stored_trace_viewer(file, trace_mode_for_filter(selected_filter));
        connect(viewer, &StoredTraceViewer::close_window, this, &MainWindow::close_show_trace_window);
        addMdiChild(viewer);
    } catch (const std::exception& error) {
        mko::core::show_critical_box(this, tr("Ошибка"), to_qstring(error.what()));
    }
}

void MainWindow::close_show_trace_window(StoredTraceViewer* viewer)
{
    // The viewer asks from inside one of its own slots: it goes once that slot returned.
    if (viewer)
        viewer->deleteLater();
}

// The BC window's file commands: load and save the frame (XML or text) and the whole
// configuration. The file work itself is in bc_files; here are the dialogs, the last-used
// folders and what the window shows afterwards. The commands work on the attached
// configuration and do nothing while none is attached.

#include "modules/bc/bcdlg.h"

#include "framework/core/base/text.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "modules/bc/bc_files.h"
#include "modules/bc/trview.h"
#include "shared/gui/config_export.h"
#include "shared/gui/file_dialogs.h"

#include <QFileInfo>

#include <ostream>

namespace bc {

namespace {

QString folder_of(const QString& file_name)
{
    return QFileInfo(file_name).absolutePath();
}

// The suffix the save dialog appends to a name without one, by the chosen filter.
QString frame_suffix_for(const QString& filter)
{
    return QFileInfo(frame_export_target(QStringLiteral("x"), filter).file_name).suffix();
}

} // namespace

void Dlg::import_frame()
{
    if (!config_)
        return;
    const QString name = fileDialogGetOpenFileName(this, frame_import_caption(), dirSettings_.dir_for_import_frame(),
                                                   frame_import_filter());
    if (!name.isEmpty())
        load_frame_file(name);
}

void Dlg::load_frame_file(const QString& name)
{
    if (!config_)
        return;
    dirSettings_.set_dir_for_import_frame(folder_of(name));
    QString error;
    try {
        load_frame_xml(config_->frame, name); // a refused file leaves the frame as it was
    } catch (const std::exception& e) {
        error = to_qstring(e.what());
    }
    updateImportExport();
    task_vwr_->notify(kListReplaced);
    notify_config_changes();
    estimate_frame_time();
    if (!error.isEmpty())
        showError(frame_read_error(error));
}

void Dlg::export_frame()
{
    if (!config_)
        return;
    QString filter;
    // The dialog appends the filter's suffix itself, so that its overwrite question covers
    // the name that is then written.
    const QString name =
        fileDialogGetSaveFileName(this, frame_export_caption(), dirSettings_.dir_for_export_frame(),
                                  frame_export_filter(), &filter, &frame_suffix_for, QFileDialog::DontUseNativeDialog);
    if (name.isEmpty())
        return;
    const FrameExportTarget target = frame_export_target(name, filter);
    dirSettings_.set_dir_for_export_frame(folder_of(target.file_name));
    try {
        if (target.form == FrameForm::Text)
            save_frame_text([this](std::ostream& out) { task_vwr_->exportText(out); }, target.file_name);
        else
            save_frame_xml(config_->frame, target.file_name);
    } catch (const std::exception& e) {
        showError(file_write_error(to_qstring(e.what())));
    }
}

void Dlg::import_config()
{
    if (!config_)
        return;
    const QString name = fileDialogGetOpenFileName(this, frame_import_caption(), dirSettings_.dir_for_import_config(),
                                                   config_filter());
    if (name.isEmpty())
        return;
    dirSettings_.set_dir_for_import_config(folder_of(name));
    try {
        // Read into a copy, swapped in on success; keeps this device's identity; resyncs
        // the window through the configuration's controller.
        load_config_file(*config_, name);
    } catch (const std::exception& e) {
        showError(config_read_error(to_qstring(e.what())));
        return;
    }
    updateWindowTitle();
    if (control_ && control_->info)
        control_->info->notify_info_changed();
}

void Dlg::export_config()
{
    if (!config_)
        return;
    const QString name =
        fileDialogGetSaveFileName(this, config_export_caption(), dirSettings_.dir_for_export_config(), config_filter(),
                                  nullptr, [](const QString&) { return QStringLiteral("bccfg"); });
    if (name.isEmpty())
        return;
    const QString file_name = config_export_name(name);
    if (!may_write_completed_name(this, config_export_caption(), name, file_name))
        return;
    dirSettings_.set_dir_for_export_config(folder_of(file_name));
    try {
        save_config_file(*config_, file_name);
    } catch (const std::exception& e) {
        showError(file_write_error(to_qstring(e.what())));
    }
}

} // namespace bc

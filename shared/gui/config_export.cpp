/*
 * Leads an export from the save dialog to the written file. The chosen name is first completed
 * with a suffix, then checked against existing files if completion changed it, and only then are
 * the folder remembered and the configuration saved.
 */
#include "shared/gui/config_export.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/device_window.h"
#include "framework/core/settings_group.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/project/config_file.h"
#include "shared/gui/file_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <exception>

QString config_file_name(const QString& chosen, const QString& selected_filter, const QString& suffix,
                         const QString& xml_suffix)
{
    // Any text after the last point counts as a suffix: "unit.v2" stays as it is, while "unit"
    // with the suffix "rtcfg" and a filter that does not contain xml_suffix becomes "unit.rtcfg".
    if (!QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + QLatin1Char('.') + (selected_filter.contains(xml_suffix) ? xml_suffix : suffix);
}

bool may_write_completed_name(QWidget* parent, const QString& caption, const QString& chosen, const QString& name)
{
    if (name == chosen || !QFileInfo::exists(name))
        return true;
    return mko::core::ask_question(
        parent, caption,
        QCoreApplication::translate("QObject", "Файл %1 уже существует. Заменить его?").arg(QDir::toNativeSeparators(name)));
}

void export_device_config(QWidget* parent, mko::core::DeviceConfig* config, SettingsGroup& folders,
                          const QString& caption, const QString& filter, const QString& suffix,
                          const QString& xml_suffix)
{
    QString chosenFilter;
    const QString chosen =
        fileDialogGetSaveFileName(parent, caption, folders.dir_for_export_config(), filter, &chosenFilter);
    if (chosen.isEmpty())
        return;
    const QString name = config_file_name(chosen, chosenFilter, suffix, xml_suffix);
    if (!may_write_completed_name(parent, caption, chosen, name))
        return;
    // Stored before the write is tried, so the next export starts in this folder even if saving
    // fails.
    folders.set_dir_for_export_config(QFileInfo(name).absolutePath());
    // An exception from saving skips the trace file step, so the trace files are given up only
    // after save_device_config() has returned normally.
    try {
        mko::io::save_device_config(config, name);
        // The file names the device's trace file now: no device removes that any more.
        mko::core::give_up_trace_files_named_in(name);
    } catch (const std::exception& e) {
        mko::core::Output::error(
            QCoreApplication::translate("QObject", "Ошибка ввода - вывода: %1").arg(to_qstring(e.what())));
    }
}

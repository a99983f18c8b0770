/*
 * Resolves the folder a file dialog opens in. Each getter looks first at a process-wide override,
 * then at the value in the settings store, and last at a default: the application data folder, or
 * the system's temporary folder for temporary files. The overrides are shared by every group and
 * have no lock. A window's folders are stored under its prefix, the temporary folder under one
 * common key.
 */
#include "framework/core/settings_group.h"

#include "framework/core/base/app_paths.h"

#include <QDir>
#include <QSettings>
#include <QVariant>

namespace {

const char temp_files_dir_key[] = "modules/tempfilesdir";

QString& workdir_override()
{
    // A static inside a function is built on first use, so the override can be set whatever the
    // order in which other globals are built.
    static QString folder;
    return folder;
}

QString& tempdir_override()
{
    static QString folder;
    return folder;
}

// The folder stored under the key, as it was stored: it is not checked for existence.
// Anything that is not one non-empty text (a hand-edited value that the store splits
// into a list, an empty value) counts as missing, so the dialog opens somewhere sensible.
QString stored_folder(const QSettings& settings, const QString& key, const QString& fallback)
{
    const QString folder = settings.value(key).toString(); // empty for lists and other non-texts
    return folder.isEmpty() ? fallback : folder;
}

} // namespace

SettingsGroup::SettingsGroup(const QString& prefix, QSettings& settings) : prefix_(prefix), settings_(&settings) {}

QString SettingsGroup::workdir()
{
    return workdir_override();
}

void SettingsGroup::set_workdir_override(const QString& folder)
{
    workdir_override() = folder;
}

void SettingsGroup::set_tempdir_override(const QString& folder)
{
    tempdir_override() = folder;
}

QString SettingsGroup::folder(const char* key) const
{
    if (!workdir_override().isEmpty())
        return workdir_override();
    // With the prefix "module/bc/" and the key "dir_for_dump" this reads "module/bc/dir_for_dump".
    return stored_folder(*settings_, prefix_ + QLatin1String(key), app_data_folder());
}

void SettingsGroup::set_folder(const char* key, const QString& folder)
{
    // Written even while the working folder overrides the getters. An empty folder reads back as
    // missing, so the getter then gives the default.
    settings_->setValue(prefix_ + QLatin1String(key), folder);
}

// The key texts are the stored names: a getter and its setter must use the same one, and a changed
// text loses the folders already remembered.
QString SettingsGroup::dir_for_import_trace() const { return folder("dir_for_import_trace"); }
void SettingsGroup::set_dir_for_import_trace(const QString& f) { set_folder("dir_for_import_trace", f); }
QString SettingsGroup::dir_for_export_trace() const { return folder("dir_for_export_trace"); }
void SettingsGroup::set_dir_for_export_trace(const QString& f) { set_folder("dir_for_export_trace", f); }
QString SettingsGroup::dir_for_import_config() const { return folder("dir_for_import_config"); }
void SettingsGroup::set_dir_for_import_config(const QString& f) { set_folder("dir_for_import_config", f); }
QString SettingsGroup::dir_for_export_config() const { return folder("dir_for_export_config"); }
void SettingsGroup::set_dir_for_export_config(const QString& f) { set_folder("dir_for_export_config", f); }
QString SettingsGroup::dir_for_import_frame() const { return folder("dir_for_import_frame"); }
void SettingsGroup::set_dir_for_import_frame(const QString& f) { set_folder("dir_for_import_frame", f); }
QString SettingsGroup::dir_for_export_frame() const { return folder("dir_for_export_frame"); }
void SettingsGroup::set_dir_for_export_frame(const QString& f) { set_folder("dir_for_export_frame", f); }
QString SettingsGroup::dir_for_dump() const { return folder("dir_for_dump"); }

QString SettingsGroup::temp_files_dir() const
{
    if (!tempdir_override().isEmpty())
        return tempdir_override();
    return stored_folder(*settings_, QLatin1String(temp_files_dir_key), QDir::tempPath());
}

void SettingsGroup::set_temp_files_dir(const QString& folder)
{
    // An empty folder given while the override is set ends the override: the getter then returns
    // to the stored value.
    if (tempdir_override().isEmpty())
        settings_->setValue(QLatin1String(temp_files_dir_key), folder);
    else
        tempdir_override() = folder;
}

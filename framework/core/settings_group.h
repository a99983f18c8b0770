#pragma once
// The last-used folders of one window's file dialogs, kept in the application's settings
// store under the window's key prefix ("module/bc/" and the like).
//
// Two start-up options replace the remembered folders for one run: the working folder
// (every folder getter answers it) and the temporary folder. Choosing a folder still
// updates the store, so the choice shows again in a run without the option.

#include <QString>

class QSettings;

class SettingsGroup {
public:
    // The store belongs to the application and must outlive the group.
    SettingsGroup(const QString& prefix, QSettings& settings);

    // Process-wide, set by start-up from the options "workdir" and "tempdir"; empty: none.
    static void set_workdir_override(const QString& folder);
    static void set_tempdir_override(const QString& folder);
    // The working folder of this run, or empty when the option was not given.
    static QString workdir();

    QString dir_for_import_trace() const;
    void set_dir_for_import_trace(const QString& folder);
    QString dir_for_export_trace() const;
    void set_dir_for_export_trace(const QString& folder);
    QString dir_for_import_config() const;
    void set_dir_for_import_config(const QString& folder);
    QString dir_for_export_config() const;
    void set_dir_for_export_config(const QString& folder);
    QString dir_for_import_frame() const;
    void set_dir_for_import_frame(const QString& folder);
    QString dir_for_export_frame() const;
    void set_dir_for_export_frame(const QString& folder);
    QString dir_for_dump() const;

    // One folder for every group: its key has no prefix.
    QString temp_files_dir() const;
    // With the temporary-folder override set, replaces the override for the rest of the
    // run and leaves the store as it was.
    void set_temp_files_dir(const QString& folder);

private:
    QString folder(const char* key) const;
    void set_folder(const char* key, const QString& folder);

    QString prefix_;
    QSettings* settings_; // not owned
};

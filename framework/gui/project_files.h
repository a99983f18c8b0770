#pragma once
// The file names the main window's project and trace commands work with: the filters of
// their dialogs, the folder the project dialogs start in, the default suffix of project
// files, and the viewer mode that the chosen trace filter selects.

#include <QString>

// "Проекты МКО (*.mkows);;Все файлы (*.*)"
QString project_file_filter();
// ".mkows" appended when the file part of the name (without folders) has no point at all.
QString with_default_project_suffix(const QString& file_name);
// The working folder of the run when one was given, else the open project's folder.
QString project_dialog_folder();

// The filters of stored traces, one per mode, and "all files".
QString trace_file_filter();
// 1 BC, 2 RT, 4 monitor, 0x20 tester results for their filters; 0 for any other.
int trace_mode_for_filter(const QString& selected_filter);

// The settings group that keeps the folder of the last opened stored trace.
class SettingsGroup;
SettingsGroup show_trace_dir_settings();

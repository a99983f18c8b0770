#pragma once
// Saves the program makes of its own accord (at start-up, periodically, on closing) have
// nobody waiting for their result: a failure is told to the user here, once for each run
// of failures, so that the periodic save does not repeat it every few seconds. Every text
// of a project that could not be written names the file and the system's reason.

#include <QString>

namespace mko::io {
class Workspace;
}

namespace mko::core {

// Saves the project (only when modified, if asked); false, and reported, on failure.
bool save_project_reporting(mko::io::Workspace& workspace, bool only_if_modified = false);

// The user's text for the workspace's last failed save: "Проект <file> не сохранен." and
// the reason.
QString project_save_error_text(const mko::io::Workspace& workspace);
// The reason alone: the archive's, else the text of its code.
QString project_save_failure_reason(const mko::io::Workspace& workspace);

// The box of a project command whose file could not be written: "Ошибка записи в файл
// <file>" and, when known, the reason.
QString project_write_failure_text(const QString& file_name, const QString& reason);

} // namespace mko::core

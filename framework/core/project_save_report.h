#pragma once
// Saves the program makes of its own accord (at start-up, periodically, on closing) have
// nobody waiting for their result: a failure is told to the user here, once for each run
// of failures, so that the periodic save does not repeat it every few seconds.

#include <QString>

namespace mko::io {
class Workspace;
}

namespace mko::core {

// Saves the project (only when modified, if asked); false, and reported, on failure.
bool save_project_reporting(mko::io::Workspace& workspace, bool only_if_modified = false);

// The user's text for a failed save of the project file with the archive's code.
QString project_save_error_text(const QString& file_name, int code);

} // namespace mko::core

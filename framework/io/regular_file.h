#pragma once
// Files that a reader or a script names must be plain files: opening a named pipe waits
// for a writer that may never come (the window, or a script, would hang for ever), and a
// device or a folder holds no document.

#include <QString>

class QFile;

namespace mko::io {

// Whether `file_name` names something that exists and is not a regular file (links are
// followed): a pipe, a socket, a device or a folder.
bool is_other_than_regular_file(const QString& file_name);

// The user's text refusing such a file.
QString not_regular_file_text(const QString& file_name);

enum class ReadOpen { opened, failed, not_regular };

// Opens `file` (its name set) for reading when it is a regular file. Otherwise it stays
// closed: `failed` with the file's error set, or `not_regular`. The name is looked at
// before the open, so a pipe is never waited on.
ReadOpen open_regular_file_for_reading(QFile& file);

} // namespace mko::io

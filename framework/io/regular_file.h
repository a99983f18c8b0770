#pragma once
// Files that a reader or a script names must be plain files: opening a named pipe waits
// for a writer that may never come (the window, or a script, would hang for ever), and a
// device or a folder holds no document.

#include <QIODevice>
#include <QString>

#include <cstdio>

class QFile;

namespace mko::io {

// Whether `file_name` names something that exists and is not a regular file (links are
// followed): a pipe, a socket, a device or a folder.
bool is_other_than_regular_file(const QString& file_name);

// Whether `file_name` names a pipe, a socket or a device: opening one may wait for ever,
// or read and write no file. (A folder fails to open by itself, with the error its reader
// or writer gives, and is not counted here.)
bool is_special_file(const QString& file_name);

// Whether the open `file` is a regular file: what its name showed before the open may
// have been replaced meanwhile.
bool holds_regular_file(const QFile& file);

// The user's text refusing such a file.
QString not_regular_file_text(const QString& file_name);
// The reason alone, for a text that names the file already.
QString not_regular_file_reason();

enum class ReadOpen { opened, failed, not_regular };

// Opens `file` (its name set) for reading when it is a regular file. Otherwise it stays
// closed: `failed` with the file's error set, or `not_regular`. The name is looked at
// before the open, so a pipe is never waited on.
ReadOpen open_regular_file_for_reading(QFile& file);
// The same in any mode: a project is opened for reading and writing.
ReadOpen open_regular_file(QFile& file, QIODevice::OpenMode mode);

// Opens `file_name` as a C stream for writing ("w": emptied, or "a": appended to), never
// waiting: a pipe that nobody reads is refused (ENXIO) instead of waited on for a reader,
// while a pipe with a reader, a terminal or /dev/null take the lines as a file does. Null
// with errno set on failure. The stream is not handed on to programs the process starts.
FILE* open_stream_without_waiting(const QString& file_name, bool append);

// The reason for the user when such an open failed with `error_number`.
QString stream_open_failure_reason(const QString& file_name, int error_number);

} // namespace mko::io

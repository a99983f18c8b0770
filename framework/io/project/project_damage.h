#pragma once
// A project file that could not be read is told apart from a file that is no project at
// all: one that begins as a project (its first element is the project's root) but breaks
// off or goes wrong further on is a damaged project, and the user is told where.

#include <QByteArray>
#include <QString>

namespace mko::io {

// The user's reason for a file whose text did not read as a project: where the XML reader
// stops in `file_bytes` (the file as it is on disk) when the text begins as a project,
// `reader_error` (the archive's own refusal) when the reader finds nothing wrong; an empty
// text when the file does not begin as a project. The text may be the file's with parts
// blanked out, or without the first `lines_before` lines: the place is still the file's.
QString damaged_project_reason(const QByteArray& file_bytes, const QString& reader_error, int lines_before = 0);

// Whether the XML reader reads the text to its end without an error (an entity nobody
// defined is one).
bool reads_as_xml(const QByteArray& text);

} // namespace mko::io

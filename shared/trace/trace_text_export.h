#pragma once
// A whole trace as a text file: every message rendered as the trace view shows it,
// without colours, in Windows-1251 with "\n" line ends.

#include "shared/text/text_block.h"

#include <QString>

#include <cstdint>

class QFileDevice;

namespace trace {
class IProgress;
class Trace;
} // namespace trace

// The export writes its text in blocks of at least this many bytes (whole messages each):
// large enough that the system calls cost little beside the rendering, small enough that
// memory stays flat.
constexpr int kTextExportWriteBytes = 1 << 20;

// Writes the text of the first n lines, each followed by '\n'. A file error throws
// mko::utils::QFileError.
void write_text_lines(const QVector<TextBlock::Line>& lines, int n, QFileDevice& file);

// Renders message after message straight into the file's bytes (the lines a TextBlock
// would hold, without their formats) and writes them in blocks of kTextExportWriteBytes or a
// little more, always whole messages. Returns false when the progress reported cancellation (the text rendered
// since the last block is then not written), true when the whole trace went out and the
// file was flushed. A message that cannot be read throws std::runtime_error after the
// messages before it were written; a file error (a full disk included) throws
// mko::utils::QFileError.
bool save_trace_as_text(trace::Trace& trace, uint16_t mode, int width, bool showExtendedInfo, QFileDevice& file,
                        trace::IProgress& progress);

// The export to a named file: written beside it and put in its place only when the whole
// trace went out, so a cancelled or failed export leaves nothing that looks complete (an
// earlier file of that name stays as it was). Returns false when cancelled; throws as above,
// and QFileError when the file cannot be created or committed.
bool export_trace_as_text(trace::Trace& trace, uint16_t mode, int width, bool showExtendedInfo,
                          const QString& fileName, trace::IProgress& progress);

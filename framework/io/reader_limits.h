#pragma once
// Bounds for every reader of files that come from outside the program (project,
// configuration, frame, trace and results files): a damaged or hostile file must be
// refused with a clear error, never exhaust the stack or the memory.
//
// The defaults lie far above anything the program writes. A reader takes them as they
// are, or a copy with its own figures where its format differs (a trace file is large
// but flat).

#include "framework/io/exceptions.h"

#include <QByteArray>
#include <QtGlobal>

#include <string>

class QIODevice;

namespace mko::io {

struct ReaderLimits {
    // Bytes read from one file or device.
    qint64 max_file_bytes = qint64(64) << 20;
    // Element nesting; the XML readers and writers recurse once per level.
    int max_depth = 256;
    // Elements of one document, each a DOM node in memory.
    qint64 max_elements = 1000000;
    // Items of one sequence or records of one file.
    qint64 max_items = 1000000;
    // The document's text as it would be written back (indentation included), which
    // must fit Qt's strings.
    qint64 max_written_bytes = qint64(256) << 20;
};

// The limits of the program's XML documents.
const ReaderLimits& default_reader_limits();

// A file or document beyond one of the limits. The text says which, for the user.
class limit_exceeded : public exception {
public:
    explicit limit_exceeded(const std::string& cp1251_text) : exception(cp1251_text) {}
};

// Throws limit_exceeded when `count` items of one sequence (or records of a file) exceed
// the limit: called before anything is allocated for them.
void require_item_count(qint64 count, const ReaderLimits& limits = default_reader_limits());

// Reads what is left of the device, at most limits.max_file_bytes: false, with the
// user's text in `error`, for a larger file (nothing beyond the limit is read).
bool read_bounded(QIODevice& device, QByteArray& bytes, std::string& error,
                  const ReaderLimits& limits = default_reader_limits());

// One pass over XML text before any tree is built: empty when the document stays within
// the limits, else the user's text (8-bit). It measures the markup (nesting, elements,
// the size of the text written back) whatever else is wrong with the text, and refuses
// what it cannot measure: declared entities, constructs left open at the end; and
// character references the DOM cannot write back (surrogates, U+FFFE, U+FFFF, beyond U+FFFF).
std::string check_xml_document(const QByteArray& bytes, const ReaderLimits& limits = default_reader_limits());

} // namespace mko::io

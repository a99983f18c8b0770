#pragma once
// The archive writes UTF-8 without an XML declaration. Files of older programs are
// Windows-1251: with a declaration that names it, or, hand-made and copied, without one.
// Some carry a byte-order mark of UTF-16. Every XML file is brought to the one encoding
// the archive writes before it is parsed; the project archive also cuts its configuration
// blocks out of those bytes and reads their keys.

#include <QByteArray>

#include <string>

namespace mko::io {

// The file's text as UTF-8 bytes without an XML declaration:
// - a byte-order mark of UTF-16 or UTF-32, or a declared encoding, decides the encoding;
// - a file that names none is UTF-8 when it is valid UTF-8, else Windows-1251, as older
//   files were written; the DOM's parser would read it as UTF-8 and put U+FFFD in place
//   of every Cyrillic letter.
// Bytes that are no text of the encoding the file names (a byte-order mark of UTF-8 names
// UTF-8) are refused: `error` then holds the user's text (8-bit) and the result is empty.
// An encoding that this system does not know leaves the bytes as they are: the parser
// then judges them.
QByteArray to_utf8_document(const QByteArray& bytes, std::string& error);

// Whether the file's text may be UTF-8: no byte-order mark and no declaration names another
// encoding. `named` tells whether a byte-order mark or the declaration names UTF-8.
bool may_be_utf8(const QByteArray& bytes, bool& named);

} // namespace mko::io

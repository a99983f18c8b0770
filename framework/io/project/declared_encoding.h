#pragma once
// Project files are written in UTF-8 without an XML declaration, but files of older
// programs declare "windows-1251" (or carry a byte-order mark of UTF-16). The project
// archive cuts its configuration blocks out of the raw bytes and reads their keys, so it
// first brings such a file to the one encoding it writes.

#include <QByteArray>

namespace mko::io {

// The file's bytes as UTF-8 text without an XML declaration when the file names another
// encoding by its declaration or byte-order mark; otherwise the bytes as they are. An
// encoding that this system does not know leaves the bytes unchanged: the parser then
// judges them.
QByteArray to_utf8_document(const QByteArray& bytes);

} // namespace mko::io

#pragma once
// The text of a script file. Editors here write UTF-8; scripts written for the program
// before are Windows-1251. A file that is valid UTF-8 is read as UTF-8 (a byte-order mark
// in front is dropped), any other as Windows-1251, so older scripts read as they always did.
// Cyrillic in Windows-1251 is almost never valid UTF-8: its letters are single bytes above
// 0x7f, which UTF-8 allows only in sequences of a lead byte and continuation bytes.

#include <QByteArray>
#include <QString>

namespace mko::extAPI {

QString script_text(const QByteArray& bytes);

} // namespace mko::extAPI

#pragma once
// Whether two names name one file, however each is written: through a link, with "./"
// or "..", relative to the current folder or absolute, or as a second hard link.

#include <QString>

namespace mko::io {

// Files that both exist are one when they are the same file on the same device. A name
// that does not exist yet is taken as its folder's real path and its own name; two such
// names are one when they come to the same.
bool names_same_file(const QString& a, const QString& b);

} // namespace mko::io

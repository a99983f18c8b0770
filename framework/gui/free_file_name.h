#pragma once
// Free names for copies of a file, next to it: "stand.mkows" gives "stand.1.mkows",
// or "stand.2.mkows" when that exists already, and so on.

#include <QString>

// The first path "<folder>/<complete base name>.<n>.<suffix>", n = 1, 2, ..., at which
// nothing exists. A name without suffix keeps the point: "stand" gives "stand.1.".
QString make_free_file_name(const QString& file_name);

// True when neither a file nor a folder exists at the path.
bool is_free_file_name(const QString& file_name);

// The file name without its folders, as dialogs show it.
QString short_file_name(const QString& file_name);

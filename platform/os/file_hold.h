#pragma once
// Files that programs show and others must not remove meanwhile: a program that shows a
// file holds a shared flock(2) lock on its open file, given back when the file is closed.
// Whoever wants to remove the file takes the exclusive lock first and leaves a file that
// is held. The locks belong to open files, so two holders in one process count as two.

#include <QString>

namespace mko::os {

// Marks the open file `fd` as shown by this program; false when the lock was refused.
bool hold_shared(int fd);
// Removes the file at `path` unless some program holds it: true when it is gone (or was
// never there), false when it is held or could not be removed.
bool remove_unless_held(const QString& path);

} // namespace mko::os

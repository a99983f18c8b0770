#pragma once
// Room for a file's new text before it is written over the old one. Where no new file can be
// made beside a file (a folder the user may not write), its new text goes over the old bytes:
// a disk without room for the whole text would otherwise stop that write midway, with the
// file's head new and its tail old, which is neither version.

#include <QByteArray>

namespace mko::io {

// Makes sure the open file `descriptor` has room on its disk for `length` bytes, before any
// of its bytes is overwritten: its blocks are reserved (fallocate), or, where the file system
// reserves none, the file is grown to `length` with zeros past its old end, synced. 0, or
// the system's error number; the file then has its old length and its old bytes.
int reserve_room(int descriptor, qint64 length);

// The whole of the open file `descriptor` into `bytes`: 0, or the system's error number.
int read_previous(int descriptor, QByteArray& bytes);
// Writes `bytes` back as the whole file, synced, after a write over them failed midway
// (an I/O error): false when the disk takes them no more either.
bool put_back(int descriptor, const QByteArray& bytes);

} // namespace mko::io

#pragma once
// A file with a shared (read) or exclusive (write) lock that other programs see.
//
// The lock belongs to this handle's open file description (flock(2)), like a Windows file
// lock: a second handle on the same file, in this process or another, is refused or
// waits, and closing some other handle of the file never drops this handle's lock.
// (POSIX record locks belong to the process instead: the busy test of our own open
// project would pass, and closing any handle of the file would release them.)

#include <QFile>

class LockedFile : public QFile {
public:
    enum LockMode { NoLock = 0, ReadLock, WriteLock };

    LockedFile() = default;
    explicit LockedFile(const QString& name) : QFile(name) {}
    ~LockedFile() override;

    // Takes the lock in `mode` on the open file; waits for other holders when `block`,
    // else fails at once. Changing the mode of a held lock gives up the old one first.
    // False when the file is not open or the lock is not obtained (the handle then holds
    // no lock).
    bool lock(LockMode mode, bool block = true);
    bool unlock();
    bool isLocked() const { return mode_ != NoLock; }
    LockMode lockMode() const { return mode_; }

    // True when the open file is still the file that its name leads to. A program that
    // saves by renaming a new file over the name leaves an earlier handle on the old,
    // removed file: a lock taken there guards nothing.
    bool isAtItsName() const;
    // The same for another name: a file renamed to `path` once it was written (it keeps the
    // name it was opened under) is at `path`.
    bool isAt(const QString& path) const;

    // Closing releases the lock.
    void close() override;

private:
    LockMode mode_ = NoLock;
};

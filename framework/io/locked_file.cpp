/*
 * Adds flock() locking to QFile and tracks the held mode in mode_, which lock(), unlock() and
 * close() keep in step with the descriptor. The file must be open before a lock is taken, and
 * isAt() compares the open file with a path.
 */
#include "framework/io/locked_file.h"

#include <cerrno>

#include <sys/file.h>
#include <sys/stat.h>

namespace {

// A signal can interrupt a waiting flock() with EINTR; that is no refusal, so the call is
// repeated.
int flock_retrying(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

LockedFile::~LockedFile()
{
    close();
}

bool LockedFile::lock(LockMode mode, bool block)
{
    if (mode == NoLock)
        return unlock();
    if (!isOpen())
        return false;
    if (mode == mode_)
        return true;
    const int operation = (mode == ReadLock ? LOCK_SH : LOCK_EX) | (block ? 0 : LOCK_NB);
    if (flock_retrying(handle(), operation) != 0) {
        // flock gives up a held lock before it tries the new mode, also when that fails.
        if (mode_ != NoLock)
            flock_retrying(handle(), LOCK_UN);
        mode_ = NoLock;
        return false;
    }
    mode_ = mode;
    return true;
}

bool LockedFile::unlock()
{
    if (mode_ == NoLock)
        return true;
    if (!isOpen())
        return false;
    if (flock_retrying(handle(), LOCK_UN) != 0)
        return false;
    mode_ = NoLock;
    return true;
}

bool LockedFile::isAtItsName() const
{
    return isAt(fileName());
}

bool LockedFile::isAt(const QString& path) const
{
    struct stat open_file {};
    struct stat named_file {};
    if (!isOpen() || ::fstat(handle(), &open_file) != 0)
        return false;
    if (::stat(QFile::encodeName(path).constData(), &named_file) != 0)
        return false;
    // Device and inode together identify a file; a new file renamed over the path differs here
    // even with equal contents.
    return open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

void LockedFile::close()
{
    if (isOpen())
        unlock();
    mode_ = NoLock;
    QFile::close();
}

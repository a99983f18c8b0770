/*
 * Turns a named file into a lock between its openers. The constructor opens the file once,
 * try_lock() and unlock() work on that one descriptor, and locked_ remembers whether the lock is
 * ours. The file stays in the folder after release, so later openers meet on the same one.
 */
#include "platform/os/named_lock.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mko::os {

NamedLock::NamedLock(const QString& folder, const QString& name)
{
    // A name with a separator would reach outside the folder.
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return;
    path_ = QDir(folder).filePath(name);
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

NamedLock::~NamedLock()
{
    if (fd_ >= 0)
        ::close(fd_); // gives the lock back too
}

bool NamedLock::try_lock()
{
    if (fd_ < 0)
        return false;
    if (locked_)
        return true;
    int result;
    do
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    locked_ = result == 0;
    return locked_;
}

void NamedLock::unlock()
{
    if (fd_ >= 0 && locked_)
        ::flock(fd_, LOCK_UN);
    locked_ = false;
}

bool NamedLock::is_held_elsewhere()
{
    if (locked_)
        return false;
    // The probe really takes a free lock for a moment, so another holder's try_lock() can fail
    // meanwhile.
    if (!try_lock())
        return true;
    unlock();
    return false;
}

} // namespace mko::os

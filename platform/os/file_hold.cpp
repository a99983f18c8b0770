/*
 * Guards a file in use against removal with flock locks: showing takes a shared one, removing an
 * exclusive one. Neither waits, so a conflicting lock gives false at once.
 */
#include "platform/os/file_hold.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mko::os {

namespace {

int flock_retrying(int fd, int operation)
{
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

bool hold_shared(int fd)
{
    return fd >= 0 && flock_retrying(fd, LOCK_SH | LOCK_NB) == 0;
}

bool remove_unless_held(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, so the link stays and the result is false.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    bool removed = false;
    // Held while it is removed: no program can begin to hold it in between.
    if (flock_retrying(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlink(name.constData()) == 0 || errno == ENOENT;
    ::close(fd);
    return removed;
}

} // namespace mko::os

#include "framework/io/project/room_in_place.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mko::io {

namespace {

// Zeros from `from` up to `to`; 0 or the error number.
int write_zeros(int descriptor, off_t from, off_t to)
{
    const QByteArray zeros(64 * 1024, '\0');
    while (from < to) {
        const ssize_t written = ::pwrite(descriptor, zeros.constData(), size_t(qMin<off_t>(zeros.size(), to - from)), from);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // A write that got only part of the way: the next one tells why, or goes on.
        from += written;
    }
    return 0;
}

int grown_with_zeros(int descriptor, off_t old_length, off_t length)
{
    if (length <= old_length)
        return 0; // the old blocks are there to be overwritten
    const int written = write_zeros(descriptor, old_length, length);
    if (written != 0)
        return written;
    // A file system that allocates only when it writes the pages back (a network one) tells
    // a full disk here, not later in the middle of the new text.
    return ::fdatasync(descriptor) == 0 ? 0 : errno;
}

} // namespace

int reserve_room(int descriptor, qint64 length)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return errno;
    const off_t old_length = status.st_size;
    int result = 0;
    // Also takes blocks for any hole in the old bytes, where a write would need new ones.
    while ((result = ::fallocate(descriptor, 0, 0, off_t(length))) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return 0;
    int error = errno;
    // tmpfs and ext4 reserve; ext2 and others do not (each says so in its own way), and the
    // file is grown instead: only a disk that said it has no room is taken at its word.
    if (error != ENOSPC && error != EDQUOT && error != EFBIG) {
        error = grown_with_zeros(descriptor, old_length, off_t(length));
        if (error == 0)
            return 0;
    }
    // Whatever was reserved or written past the old end goes again; the old bytes were not
    // touched.
    while (::ftruncate(descriptor, old_length) != 0 && errno == EINTR) {
    }
    return error;
}

int read_previous(int descriptor, QByteArray& bytes)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return errno;
    bytes.resize(int(status.st_size));
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(descriptor, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break; // shorter than it was a moment ago: nobody else writes it under our lock
        done += got;
    }
    bytes.truncate(int(done));
    return 0;
}

bool put_back(int descriptor, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(descriptor, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return ::ftruncate(descriptor, off_t(bytes.size())) == 0 && ::fsync(descriptor) == 0;
}

} // namespace mko::io

/*
 * Guards opens against names that are not plain files. Reading goes through open_regular_file,
 * which asks stat about the name before the open and fstat about the descriptor after it, so
 * neither check alone decides. Writing through a C stream makes no such check: it opens without
 * blocking, then restores blocking, and leaves the cause of a failure in errno, which
 * stream_open_failure_reason turns into text.
 */
#include "framework/io/regular_file.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mko::io {

namespace {

bool is_regular(const struct stat& status)
{
    return S_ISREG(status.st_mode);
}

} // namespace

bool is_other_than_regular_file(const QString& file_name)
{
    struct stat status {};
    // A name that stat cannot reach gives false, so a missing file goes on to the open, which
    // reports its own error.
    return ::stat(QFile::encodeName(file_name).constData(), &status) == 0 && !is_regular(status);
}

bool is_special_file(const QString& file_name)
{
    struct stat status {};
    return ::stat(QFile::encodeName(file_name).constData(), &status) == 0 && !is_regular(status) &&
           !S_ISDIR(status.st_mode);
}

bool holds_regular_file(const QFile& file)
{
    struct stat status {};
    // QFile::handle() is -1 while the file is not open, which counts as not regular.
    return file.handle() >= 0 && ::fstat(file.handle(), &status) == 0 && is_regular(status);
}

QString not_regular_file_text(const QString& file_name)
{
    return QCoreApplication::translate("FileError", "Не могу открыть файл %1: %2")
        .arg(file_name, not_regular_file_reason());
}

QString not_regular_file_reason()
{
    return QCoreApplication::translate("FileError", "это не обычный файл (канал, устройство или папка)");
}

ReadOpen open_regular_file_for_reading(QFile& file)
{
    return open_regular_file(file, QIODevice::ReadOnly);
}

ReadOpen open_regular_file(QFile& file, QIODevice::OpenMode mode)
{
    if (is_other_than_regular_file(file.fileName()))
        return ReadOpen::not_regular;
    if (!file.open(mode))
        return ReadOpen::failed;
    // Replaced by something else between the look and the open.
    if (!holds_regular_file(file)) {
        file.close();
        return ReadOpen::not_regular;
    }
    return ReadOpen::opened;
}

FILE* open_stream_without_waiting(const QString& file_name, bool append)
{
    // O_NONBLOCK makes the open of a pipe without a reader fail at once.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(QFile::encodeName(file_name).constData(), flags, 0666);
    if (fd < 0)
        return nullptr;
    // Writes wait again as they would on any file: a reader that is slow loses no line.
    const int status_flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the whole set of status flags, so the current ones are read first; O_APPEND
    // would be lost otherwise.
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) < 0) {
        // close may overwrite errno, which the caller reads for the reason.
        const int error_number = errno;
        ::close(fd);
        errno = error_number;
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, append ? "a" : "w");
    if (!stream) {
        const int error_number = errno;
        ::close(fd);
        errno = error_number;
    }
    return stream;
}

QString stream_open_failure_reason(const QString& file_name, int error_number)
{
    struct stat status {};
    // ENXIO can come from devices and sockets too, so the name must still prove to be a pipe.
    if (error_number == ENXIO && ::stat(QFile::encodeName(file_name).constData(), &status) == 0 &&
        S_ISFIFO(status.st_mode))
        return QCoreApplication::translate("FileError", "это канал, из которого никто не читает");
    return qt_error_string(error_number);
}

} // namespace mko::io

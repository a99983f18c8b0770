/*
 * Replaces a file by writing a temporary file beside it and renaming that over the target, so that
 * the target's name leads to either the old content or the new one. The order is open(), writing
 * the content, then commit(); a replacement destroyed without a successful commit() removes its
 * temporary file. The temporary file stays locked while it is written, and that lock is how
 * remove_abandoned_replacements() tells one in use from one left behind.
 */
#include "framework/io/project/file_replacement.h"

#include "framework/io/regular_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mko::io {

namespace {

// The canonical path is empty when the target does not exist yet or is a dangling link. Resolving
// links first matters because rename(2) onto a link would replace the link itself, not the file
// behind it.
QString resolved_path(const QString& target)
{
    const QFileInfo info(target);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A dangling link: replace what it points to.
    if (info.isSymLink())
        return QFileInfo(info.symLinkTarget()).absoluteFilePath();
    return info.absoluteFilePath();
}

// ".<name>.<eight hexadecimal digits>.tmp" beside the target.
QString temporary_name(const QString& target_name, quint32 number)
{
    return QStringLiteral(".%1.%2.tmp").arg(target_name).arg(number, 8, 16, QLatin1Char('0'));
}

// The size check keeps prefix and suffix from overlapping and leaves exactly eight characters
// between them: for "a.xml" the prefix has 7, so a match has 7 + 8 + 4 = 19.
bool is_temporary_name_of(const QString& name, const QString& target_name)
{
    const QString prefix = QLatin1Char('.') + target_name + QLatin1Char('.');
    const QString suffix = QStringLiteral(".tmp");
    if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() != prefix.size() + 8 + suffix.size())
        return false;
    for (const QChar c : name.midRef(prefix.size(), 8))
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

// Makes the rename itself durable, as fsync on a file does not cover its folder entry. Failure is
// not reported, since the rename has already happened.
void sync_folder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// A write may take fewer bytes than offered, so the rest is offered again. A result of zero counts
// as failure, or the loop might never end.
bool write_whole(QFileDevice& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

bool flush_whole(QFileDevice& file)
{
    return file.flush() || file.flush();
}

// The mask keeps the set-user-ID, set-group-ID and sticky bits too. The -1 for failure can go
// straight to open(), which then leaves the mode alone.
int permission_bits_of(const QFileDevice& file)
{
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.handle(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

int permission_bits_of(const QString& file_name)
{
    struct stat status {};
    if (::stat(QFile::encodeName(file_name).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

FileReplacement::FileReplacement(const QString& target) : target_(resolved_path(target)) {}

bool FileReplacement::fail(QFileDevice::FileError error, const QString& text)
{
    error_ = error;
    error_string_ = text;
    return false;
}

// Call it directly after the failed system call, before anything else can change errno.
bool FileReplacement::fail_with_errno(QFileDevice::FileError error)
{
    return fail(error, qt_error_string(errno));
}

FileReplacement::~FileReplacement()
{
    if (file_)
        file_->close();
    if (!committed_ && !temporary_.isEmpty())
        QFile::remove(temporary_);
}

bool FileReplacement::open(int permission_bits)
{
    const QFileInfo target(target_);
    const QString folder = target.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = temporary_name(target.fileName(), QRandomGenerator::global()->generate());
        auto file = std::make_unique<LockedFile>(QDir(folder).filePath(name));
        // NewOnly: never reuse a file that someone else put there.
        if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            // Recorded before locking and setting the mode, so that the destructor removes the
            // file if either fails.
            temporary_ = file->fileName();
            file_ = std::move(file);
            break;
        }
        // Only a name already taken is worth another random number; any other error would most
        // likely repeat.
        if (file->error() != QFileDevice::OpenError || !QFile::exists(file->fileName()))
            return fail(file->error(), file->errorString());
    }
    if (!file_)
        return fail(QFileDevice::OpenError, qt_error_string(EEXIST));
    if (!file_->lock(LockedFile::WriteLock, true))
        return fail_with_errno(QFileDevice::OpenError);
    // Unlike a mode given at creation, fchmod is not narrowed by the umask.
    if (permission_bits >= 0 && ::fchmod(file_->handle(), mode_t(permission_bits)) != 0)
        return fail_with_errno(QFileDevice::PermissionsError);
    return true;
}

// Needs a successful open(). The data must reach the disk before the rename, or a crash could
// leave the target's name on an incomplete file.
bool FileReplacement::commit()
{
    if (!flush_whole(*file_))
        return fail(file_->error(), file_->errorString());
    if (::fsync(file_->handle()) != 0)
        return fail_with_errno(QFileDevice::WriteError);
    // rename(2), not QFile::rename: it keeps this handle open and locked, so the project
    // file is never without its lock.
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0)
        return fail_with_errno(QFileDevice::RenameError);
    committed_ = true;
    sync_folder(QFileInfo(target_).absolutePath());
    return true;
}

void remove_abandoned_replacements(const QString& target)
{
    const QFileInfo resolved(resolved_path(target));
    const QDir folder = resolved.absoluteDir();
    // Hidden is needed because the temporary names begin with a dot.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!is_temporary_name_of(name, resolved.fileName()))
            continue;
        // A program that is writing its replacement holds it exclusively locked. A pipe
        // with such a name is no replacement, and its open would wait for a writer.
        LockedFile file(folder.filePath(name));
        // The lock is tried without waiting, so a replacement still being written is skipped.
        if (open_regular_file_for_reading(file) != ReadOpen::opened || !file.lock(LockedFile::WriteLock, false))
            continue;
        if (::unlink(QFile::encodeName(file.fileName()).constData()) != 0)
            qWarning("cannot remove the abandoned temporary file %s", qUtf8Printable(file.fileName()));
    }
}

} // namespace mko::io

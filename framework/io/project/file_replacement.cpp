#include "framework/io/project/file_replacement.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mko::io {

namespace {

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

void sync_folder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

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
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(target.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        auto file = std::make_unique<LockedFile>(QDir(folder).filePath(name));
        // NewOnly: never reuse a file that someone else put there.
        if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            temporary_ = file->fileName();
            file_ = std::move(file);
            break;
        }
        if (file->error() != QFileDevice::OpenError || !QFile::exists(file->fileName())) {
            error_ = file->error();
            return false;
        }
    }
    if (!file_) {
        error_ = QFileDevice::OpenError;
        return false;
    }
    if (!file_->lock(LockedFile::WriteLock, true)) {
        error_ = QFileDevice::OpenError;
        return false;
    }
    if (permission_bits >= 0 && ::fchmod(file_->handle(), mode_t(permission_bits)) != 0) {
        error_ = QFileDevice::PermissionsError;
        return false;
    }
    return true;
}

bool FileReplacement::commit()
{
    if (!file_->flush()) {
        error_ = file_->error();
        return false;
    }
    if (::fsync(file_->handle()) != 0) {
        error_ = QFileDevice::WriteError;
        return false;
    }
    // rename(2), not QFile::rename: it keeps this handle open and locked, so the project
    // file is never without its lock.
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        error_ = QFileDevice::RenameError;
        return false;
    }
    committed_ = true;
    sync_folder(QFileInfo(target_).absolutePath());
    return true;
}

} // namespace mko::io

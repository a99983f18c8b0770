#include "shared/trace/gui/replacing_file.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// The permissions a newly created file gets: read and write for all, less the umask.
QFileDevice::Permissions new_file_permissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    if (mode & S_IRUSR) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & S_IWUSR) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & S_IRGRP) p |= QFileDevice::ReadGroup;
    if (mode & S_IWGRP) p |= QFileDevice::WriteGroup;
    if (mode & S_IROTH) p |= QFileDevice::ReadOther;
    if (mode & S_IWOTH) p |= QFileDevice::WriteOther;
    return p;
}
} // namespace

ReplacingFile::ReplacingFile(const QString& target) : target_(QFileInfo(target).absoluteFilePath())
{
    const QFileInfo info(target_);
    temp_.setFileTemplate(info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    temp_.setAutoRemove(true);
}

bool ReplacingFile::open()
{
    if (!temp_.open()) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target_), temp_.errorString());
        return false;
    }
    temp_.fileName(); // a name at once (an unnamed file would have none to rename)
    return true;
}

bool ReplacingFile::commit()
{
    const QFileInfo target(target_);
    const QFileDevice::Permissions permissions = target.exists() ? QFile::permissions(target_) : new_file_permissions();
    if (!temp_.flush() || !temp_.setPermissions(permissions)) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target_), temp_.errorString());
        return false;
    }
    // On the disk before the rename, as a saved text export is: a power cut after the rename
    // would otherwise leave an empty file in place of the earlier one.
    if (::fsync(temp_.handle()) != 0) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target_), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (std::rename(QFile::encodeName(temp_.fileName()).constData(), QFile::encodeName(target_).constData()) != 0) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target_), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    temp_.setAutoRemove(false); // its name is the target's now
    temp_.close();
    return true;
}

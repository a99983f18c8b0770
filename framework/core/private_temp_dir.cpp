#include "framework/core/private_temp_dir.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mko::core {

namespace {

// True when the open folder belongs to this user; a folder of ours that others may
// enter is closed to them.
bool is_own_private_folder(int folder_fd)
{
    struct stat info;
    if (fstat(folder_fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    return (info.st_mode & 077) == 0 || fchmod(folder_fd, 0700) == 0;
}

} // namespace

QString private_temp_dir()
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("tavrin-%1").arg(getuid()));
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // Checked through a descriptor opened without following links, so nothing can be
    // swapped in between the check and the use.
    const int folder_fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_fd < 0)
        return QString();
    const bool usable = is_own_private_folder(folder_fd);
    close(folder_fd);
    return usable ? path : QString();
}

} // namespace mko::core

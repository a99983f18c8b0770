#include "framework/core/runtime_folder.h"

#include "framework/core/private_temp_dir.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace mko::core {

namespace {

// Someone else's or an open folder would let others plant or remove our lock files.
bool is_private_folder(const QString& path)
{
    struct stat info;
    if (path.isEmpty() || !QDir::isAbsolutePath(path)
        || lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString user_runtime_folder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return is_private_folder(runtime) ? runtime : private_temp_dir();
}

} // namespace mko::core

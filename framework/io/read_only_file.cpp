/*
 * Judges an existing non-folder path by both Qt's access check and its raw mode bits.
 */
#include "framework/io/read_only_file.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace mko::io {

bool is_read_only_file(const QString& file_name)
{
    const QFileInfo info(file_name);
    if (!info.exists() || info.isDir())
        return false;
    struct stat status {};
    if (::stat(QFile::encodeName(file_name).constData(), &status) != 0)
        return false;
    // For root, isWritable() accepts mode 0444; 0444 & 0222 is 0, so true.
    return !info.isWritable() || (status.st_mode & 0222) == 0;
}

} // namespace mko::io

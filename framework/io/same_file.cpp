/*
 * Compares two names by device and inode when stat finds both, and by resolved text when it finds
 * neither. An empty name matches nothing, not even another empty one.
 */
#include "framework/io/same_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace mko::io {

namespace {

// The name with the links of its folders resolved; the file's own name as written.
QString resolved_name(const QString& name)
{
    const QFileInfo info(name);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist; the absolute path is then only
    // tidied as text, "/x/../y" becoming "/y".
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : QDir(folder).filePath(info.fileName());
}

} // namespace

bool names_same_file(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat first {};
    struct stat second {};
    const bool first_exists = ::stat(QFile::encodeName(a).constData(), &first) == 0;
    const bool second_exists = ::stat(QFile::encodeName(b).constData(), &second) == 0;
    if (first_exists && second_exists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (first_exists != second_exists)
        return false;
    return resolved_name(a) == resolved_name(b);
}

} // namespace mko::io

#include "framework/io/regular_file.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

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
    return ::stat(QFile::encodeName(file_name).constData(), &status) == 0 && !is_regular(status);
}

QString not_regular_file_text(const QString& file_name)
{
    return QCoreApplication::translate("FileError",
                                       "Не могу открыть файл %1: это не обычный файл (канал, устройство или папка)")
        .arg(file_name);
}

ReadOpen open_regular_file_for_reading(QFile& file)
{
    if (is_other_than_regular_file(file.fileName()))
        return ReadOpen::not_regular;
    if (!file.open(QIODevice::ReadOnly))
        return ReadOpen::failed;
    // Replaced by something else between the look and the open.
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0 || !is_regular(status)) {
        file.close();
        return ReadOpen::not_regular;
    }
    return ReadOpen::opened;
}

} // namespace mko::io

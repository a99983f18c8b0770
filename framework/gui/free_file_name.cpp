/*
 * Tries numbered names beside the given file and returns the first one found free; nothing is
 * created or reserved, so the answer holds only for the moment of the check.
 */
#include "framework/gui/free_file_name.h"

#include <QDir>
#include <QFileInfo>

QString make_free_file_name(const QString& file_name)
{
    const QFileInfo info(file_name);
    const QDir folder = info.dir();
    for (qulonglong n = 1;; ++n) {
        // The number goes before the last suffix only: "a.tar.gz" gives "a.tar.1.gz".
        const QString candidate = folder.filePath(
            info.completeBaseName() + QLatin1Char('.') + QString::number(n) + QLatin1Char('.') + info.suffix());
        if (is_free_file_name(candidate))
            return candidate;
    }
}

bool is_free_file_name(const QString& file_name)
{
    // A dangling symbolic link counts as taken: writing there would follow it.
    const QFileInfo info(file_name);
    return !info.exists() && !info.isSymLink();
}

QString short_file_name(const QString& file_name)
{
    return QFileInfo(file_name).fileName();
}

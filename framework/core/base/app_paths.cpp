/*
 * Works out the program's data folder and keeps its display name. The folder is sought under the
 * user's documents, then under the root of the current directory, and an empty string passed up
 * from any step means failure.
 */
#include "framework/core/base/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
const char* display_name = nullptr;
}

QString special_folder_path(int folder_id)
{
    if (folder_id != sfPersonal)
        return QString();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    // mkpath also succeeds for a folder that already exists, so only a path that cannot be made
    // gives the empty result.
    if (documents.isEmpty() || !QDir().mkpath(documents))
        return QString();
    return documents;
}

QString with_trailing_backslash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString ensure_dir(const QString& path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return QString();
    return path;
}

QString current_drive_root()
{
    const QString current = QDir::currentPath();
    const int first_separator = current.indexOf(QLatin1Char('/'));
    // The separator is kept: "/home/user" has it at index 0, so left(1) gives "/".
    return first_separator < 0 ? QString() : current.left(first_separator + 1);
}

QString app_data_folder()
{
    QString base = special_folder_path(sfPersonal);
    if (base.isEmpty())
        base = current_drive_root();
    if (base.isEmpty())
        return QString();
    return ensure_dir(with_trailing_backslash(base) + QStringLiteral("TAVRIN"));
}

const char* app_display_name()
{
    return display_name ? display_name : "TAVRIN";
}

void set_app_display_name(const char* cp1251_name)
{
    // Only the pointer is stored, so the caller's text must outlive every later use of the name;
    // null brings back the built-in one.
    display_name = cp1251_name;
}

int trace_poll_period(int)
{
    return 1;
}

/*
 * Picks a project name, then a folder, and joins the two. choose_project_file and
 * project_file_named share both choices, so they give the same path as long as the folder can be
 * created.
 */
#include "framework/gui/main/project_file_choice.h"

#include "framework/core/base/app_paths.h"
#include "framework/gui/main/options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

QString project_name(const Options& options, QSettings& settings)
{
    QString name = options.workspace ? QFile::decodeName(options.workspace) : QString();
    // An option given as an empty string counts as not given.
    if (name.isEmpty())
        name = settings.value(QStringLiteral("project")).toString();
    if (name.isEmpty())
        name = QStringLiteral("default.mkows");
    return name;
}

QString base_folder(const Options& options)
{
    return options.workdir ? QFile::decodeName(options.workdir) : app_data_folder();
}

} // namespace

QString choose_project_file(const Options& options, QSettings& settings)
{
    return absolute_project_file(project_name(options, settings), base_folder(options));
}

QString project_file_named(const Options& options, QSettings& settings)
{
    const QString name = project_name(options, settings);
    // With the base /w, "a.mkows" becomes /w/a.mkows, while /p/a.mkows is returned unchanged.
    if (!QFileInfo(name).isRelative())
        return name;
    const QString base = base_folder(options);
    return QDir(base.isEmpty() ? QDir::rootPath() : QFileInfo(base).absoluteFilePath()).filePath(name);
}

QString absolute_project_file(const QString& name, const QString& base_folder)
{
    if (!QFileInfo(name).isRelative())
        return name;
    // A relative base is resolved against the current folder now, so a later change of that folder
    // does not move the project.
    QString base = base_folder.isEmpty() ? QString() : ensure_dir(QFileInfo(base_folder).absoluteFilePath());
    if (base.isEmpty())
        base = QDir::rootPath();
    return QDir(base).filePath(name);
}

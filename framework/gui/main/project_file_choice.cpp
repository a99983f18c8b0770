#include "framework/gui/main/project_file_choice.h"

#include "framework/core/base/app_paths.h"
#include "framework/gui/main/options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString choose_project_file(const Options& options, QSettings& settings)
{
    QString name = options.workspace ? QFile::decodeName(options.workspace) : QString();
    if (name.isEmpty())
        name = settings.value(QStringLiteral("project")).toString();
    if (name.isEmpty())
        name = QStringLiteral("default.mkows");
    const QString base = options.workdir ? QFile::decodeName(options.workdir) : app_data_folder();
    return absolute_project_file(name, base);
}

QString absolute_project_file(const QString& name, const QString& base_folder)
{
    if (!QFileInfo(name).isRelative())
        return name;
    QString base = base_folder.isEmpty() ? QString() : ensure_dir(QFileInfo(base_folder).absoluteFilePath());
    if (base.isEmpty())
        base = QDir::rootPath();
    return QDir(base).filePath(name);
}

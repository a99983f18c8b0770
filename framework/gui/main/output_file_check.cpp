/*
 * Decodes the paths given in the options and lets run_file_named_by compare them; its verdict
 * becomes a translated refusal or an empty string.
 */
#include "framework/gui/main/output_file_check.h"

#include "framework/core/run_files.h"
#include "framework/gui/main/options.h"
#include "framework/gui/main/project_file_choice.h"

#include <QCoreApplication>
#include <QFile>

QString output_file_refusal(const Options& options, QSettings& settings)
{
    if (!options.output_file)
        return QString();
    const QString output = QFile::decodeName(options.output_file);
    // A temporary workspace opens no named project, so the name stays empty here.
    // project_file_named is used because it creates no folder, even when the run is then refused.
    const QString project = options.temporary_workspace ? QString() : project_file_named(options, settings);
    const QString script = options.run_script ? QFile::decodeName(options.run_script) : QString();
    switch (mko::core::run_file_named_by(output, project, script)) {
    case mko::core::RunFile::project:
        return QCoreApplication::translate("main", "Файл вывода %1 - это файл проекта %2: он был бы стерт.\n")
            .arg(output, project);
    case mko::core::RunFile::script:
        return QCoreApplication::translate("main", "Файл вывода %1 - это файл сценария %2: он был бы стерт.\n")
            .arg(output, script);
    case mko::core::RunFile::none: break;
    }
    return QString();
}

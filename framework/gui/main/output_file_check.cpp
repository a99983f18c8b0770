#include "framework/gui/main/output_file_check.h"

#include "framework/gui/main/options.h"
#include "framework/gui/main/project_file_choice.h"
#include "framework/io/same_file.h"

#include <QCoreApplication>
#include <QFile>

QString output_file_refusal(const Options& options, QSettings& settings)
{
    if (!options.output_file)
        return QString();
    const QString output = QFile::decodeName(options.output_file);
    if (!options.temporary_workspace) {
        const QString project = project_file_named(options, settings);
        if (mko::io::names_same_file(output, project)) {
            return QCoreApplication::translate("main", "Файл вывода %1 - это файл проекта %2: он был бы стерт.\n")
                .arg(output, project);
        }
    }
    if (options.run_script) {
        const QString script = QFile::decodeName(options.run_script);
        if (mko::io::names_same_file(output, script)) {
            return QCoreApplication::translate("main", "Файл вывода %1 - это файл сценария %2: он был бы стерт.\n")
                .arg(output, script);
        }
    }
    return QString();
}

/*
 * Saves a project and words the failure for the user. save_project_reporting does the save and,
 * when a failure is still unreported, sends project_save_error_text to the output. That text takes
 * its reason from project_save_failure_reason, whereas project_write_failure_text is given its
 * reason by the caller.
 */
#include "framework/core/project_save_report.h"

#include "framework/core/Output.h"
#include "framework/core/base/file_error_text.h"
#include "framework/core/base/text.h"
#include "framework/io/file_errors.h"
#include "framework/io/project/ws_archive.h"
#include "framework/io/project/workspace.h"

#include <QCoreApplication>
#include <QDir>

namespace mko::core {

namespace {

QString translated(const char* text)
{
    // The context name is part of the translation lookup, so these strings must be listed under
    // "Workspace" in the translations.
    return QCoreApplication::translate("Workspace", text);
}

QString because(const QString& reason)
{
    return translated("Причина: %1").arg(reason);
}

} // namespace

QString project_save_failure_reason(const mko::io::Workspace& workspace)
{
    if (!workspace.failure_reason().isEmpty())
        return workspace.failure_reason();
    const int code = workspace.last_save_error();
    // These two codes concern the file lock and take their text from QFileLockError; other codes
    // go to file_error_text with the file name.
    if (code == mko::io::kWSLockFailed || code == mko::io::kWSFileBusy)
        return to_qstring(mko::utils::QFileLockError(code).what());
    return file_error_text(code, QDir::toNativeSeparators(workspace.file_name()));
}

QString project_save_error_text(const mko::io::Workspace& workspace)
{
    // Both values go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    return translated("Проект %1 не сохранен.\n%2")
        .arg(QDir::toNativeSeparators(workspace.file_name()), because(project_save_failure_reason(workspace)));
}

QString project_write_failure_text(const QString& file_name, const QString& reason)
{
    QString text = translated("Ошибка записи в файл") + QLatin1Char(' ') + QDir::toNativeSeparators(file_name);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + because(reason);
    return text;
}

bool save_project_reporting(mko::io::Workspace& workspace, bool only_if_modified)
{
    const bool saved = only_if_modified ? workspace.save_if_modified() : workspace.save();
    // The unreported mark is asked for only after a failed save; a failure already told still
    // returns false.
    if (!saved && workspace.take_unreported_save_error())
        Output::error(project_save_error_text(workspace));
    return saved;
}

} // namespace mko::core

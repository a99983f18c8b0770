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

QString project_save_error_text(const QString& file_name, int code)
{
    const QString file = QDir::toNativeSeparators(file_name);
    QString reason;
    if (code == mko::io::kWSLockFailed || code == mko::io::kWSFileBusy)
        reason = to_qstring(mko::utils::QFileLockError(code).what());
    else
        reason = file_error_text(code, file);
    return QCoreApplication::translate("Workspace", "Проект %1 не сохранен.\n%2").arg(file, reason);
}

bool save_project_reporting(mko::io::Workspace& workspace, bool only_if_modified)
{
    const bool saved = only_if_modified ? workspace.save_if_modified() : workspace.save();
    if (!saved && workspace.take_unreported_save_error())
        Output::error(project_save_error_text(workspace.file_name(), workspace.last_save_error()));
    return saved;
}

} // namespace mko::core

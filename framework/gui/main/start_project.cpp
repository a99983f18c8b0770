#include "framework/gui/main/start_project.h"

#include "framework/core/Output.h"
#include "framework/core/base/main_window.h"
#include "framework/core/temp_trace_files.h"
#include "framework/gui/busy_project_question.h"
#include "framework/gui/free_file_name.h"
#include "framework/gui/ws_clone_dlg.h"
#include "framework/io/project/workspace.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// The copy's result when it cannot be opened: any non-zero code.
constexpr int kCopyFailed = 1;

QString translated(const char* text)
{
    return QCoreApplication::translate("main", text);
}

// The reason of the failed open stands on its own line after the file's name.
QString cannot_open_text(const StartProject& project, bool asked, const QString& reason)
{
    QString text = translated("Не удается открыть проект %1.\n").arg(project.file);
    if (!reason.isEmpty())
        text += translated("Причина: %1\n").arg(reason);
    if (!project.named_by_user && !asked)
        text += translated("Для продолжения работы удалите или переместите этот файл");
    return text;
}

} // namespace

bool open_start_project(mko::io::Workspace& workspace, StartProject& project)
{
    int result = workspace.open(project.file, project.temporary);
    bool asked = false;
    if (result == mko::io::kWSFileBusy && project.may_ask) {
        qDebug("main: the project %s is held by another program, asking what to do",
               QFile::encodeName(project.file).constData());
        QString copy_name = make_free_file_name(project.file);
        const int answer = ask_busy_project(project.file, copy_name, QString(), mko::core::main_window());
        asked = true;
        if (answer == WSCloneDlg::chClone) {
            // The name may have been taken while the question was open.
            if (!is_free_file_name(copy_name))
                copy_name = make_free_file_name(project.file);
            result = workspace.open_as_copy(project.file, copy_name) ? 0 : kCopyFailed;
            project.file = copy_name;
            // The busy project still names its trace files: neither program removes them.
            if (result == 0)
                mko::core::give_up_trace_files_named_in_project(workspace);
        }
    }
    if (result == 0)
        return true;
    mko::core::Output::error(
        translated("Ошибка инициализации: %1").arg(cannot_open_text(project, asked, workspace.failure_reason())));
    return false;
}

#pragma once
// Opens the project of this run, offering to copy a project file that another program
// holds.

#include <QString>

namespace mko::io {
class Workspace;
}

struct StartProject {
    QString file;                  // the project file; the copy's name once a copy was chosen
    bool temporary = false;        // an empty temporary file to fill with a new project
    bool named_by_user = false;    // given with the option "workspace"
    bool may_ask = false;          // the user may be asked (no script runs)
};

// Opens `project.file` in the workspace. When another program holds it and the user may
// be asked, the busy-project question offers a copy under a free name next to it.
// On failure reports "Ошибка инициализации: Не удается открыть проект <file>..." with the
// reason the open failed through Output and returns false. For a remembered or default project the report also tells
// the user to remove the file: it would block every start.
bool open_start_project(mko::io::Workspace& workspace, StartProject& project);

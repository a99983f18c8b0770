#pragma once
// An application object with a fresh project open in a temporary folder; a project file
// that a new project written over it would change.

#include "framework/core/MKOApplication.h"
#include "framework/io/project/workspace.h"
#include "tests/support/files.h"

#include <QTemporaryDir>

namespace fixture {

class OpenProject {
public:
    explicit OpenProject(const QString& name = QStringLiteral("project.mkows"))
        : file_(folder_.filePath(name))
    {
        open_result_ = application_.workspace()->open(file_, false);
    }

    bool is_open() const { return open_result_ == 0; }
    QString file() const { return file_; }
    QString folder() const { return folder_.path(); }
    mko::core::MKOApplication& application() { return application_; }
    mko::io::Workspace& workspace() { return *application_.workspace(); }

private:
    QTemporaryDir folder_;
    QString file_;
    mko::core::MKOApplication application_;
    int open_result_ = -1;
};

// Writes a project into `file` whose bytes differ from those of a new, empty one: its
// counter of configuration numbers stands at 7. False when it could not.
inline bool write_used_project(const QString& file)
{
    {
        mko::io::Workspace workspace;
        if (workspace.open(file, true) != 0 || !workspace.save())
            return false;
    }
    const QByteArray fresh = "<freeconfno>0</freeconfno>";
    QByteArray bytes = file_bytes(file);
    const int at = bytes.indexOf(fresh);
    return at >= 0 && write_file(file, bytes.replace(at, fresh.size(), "<freeconfno>7</freeconfno>"));
}

} // namespace fixture

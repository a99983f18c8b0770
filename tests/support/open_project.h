#pragma once
// An application object with a fresh project open in a temporary folder.

#include "framework/core/MKOApplication.h"
#include "framework/io/project/workspace.h"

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

} // namespace fixture

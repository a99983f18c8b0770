#include "framework/core/temp_trace_files.h"

#include "framework/io/project/workspace.h"
#include "platform/os/file_hold.h"

#include <QFile>
#include <QFileInfo>

namespace mko::core {

bool is_temporary_trace_file(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).fileName().startsWith(QLatin1String("mkotrace"));
}

void hold_trace_file(const QFile& file)
{
    if (!mko::os::hold_shared(file.handle()))
        qDebug("%s: %s not held", Q_FUNC_INFO, qUtf8Printable(file.fileName()));
}

bool remove_temporary_trace_file(const QString& path)
{
    if (!is_temporary_trace_file(path))
        return false;
    const bool removed = mko::os::remove_unless_held(path);
    qDebug("%s: %s %s", Q_FUNC_INFO, qUtf8Printable(path), removed ? "removed" : "kept (shown or not removable)");
    return removed;
}

void remove_config_and_its_trace_files(mko::io::Workspace& workspace, const std::string& key)
{
    const QStringList named = workspace.trace_files_named(key);
    workspace.remove_config_by_key(key);
    const QStringList still_named = workspace.trace_files_named();
    for (const QString& name : named)
        if (!still_named.contains(name))
            remove_temporary_trace_file(name);
}

} // namespace mko::core

#include "framework/core/temp_trace_files.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/io/project/workspace.h"
#include "platform/os/file_hold.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

#include <iterator>

namespace mko::core {

namespace {

// Written file (absolute path) -> {project file, device}. In the application's settings,
// not in the project: a copy of the project must not take the files along.
const char kWrittenKey[] = "tracefiles/written";

QSettings* store()
{
    MKOApplication* application = MKOApplication::instance();
    return application ? application->settings() : nullptr;
}

QString open_project()
{
    MKOApplication* application = MKOApplication::instance();
    if (!application || !application->workspace()->is_open())
        return QString();
    return QFileInfo(application->workspace()->file_name()).absoluteFilePath();
}

QString key_of(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QVariantMap written(QSettings& settings)
{
    return settings.value(QLatin1String(kWrittenKey)).toMap();
}

void forget(const QString& path)
{
    QSettings* settings = store();
    if (!settings)
        return;
    QVariantMap files = written(*settings);
    if (files.remove(key_of(path)) > 0)
        settings->setValue(QLatin1String(kWrittenKey), files);
}

} // namespace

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

void note_trace_file_written(const QString& path, const QString& device)
{
    QSettings* settings = store();
    const QString project = open_project();
    if (!settings || project.isEmpty() || device.isEmpty() || !is_temporary_trace_file(path))
        return;
    QVariantMap files = written(*settings);
    // Files removed meanwhile (by the program or by hand) need no note any more.
    for (auto it = files.begin(); it != files.end();)
        it = QFileInfo::exists(it.key()) ? std::next(it) : files.erase(it);
    files.insert(key_of(path), QStringList{project, device});
    settings->setValue(QLatin1String(kWrittenKey), files);
}

bool trace_file_written_by(const QString& path, const QString& device)
{
    QSettings* settings = store();
    const QString project = open_project();
    if (!settings || project.isEmpty() || device.isEmpty() || !is_temporary_trace_file(path))
        return false;
    return written(*settings).value(key_of(path)).toStringList() == QStringList{project, device};
}

void give_up_trace_files_named_in(const QString& config_file)
{
    QFile file(config_file);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList named;
    mko::io::collect_trace_files(file.readAll(), named);
    for (const QString& name : named)
        forget(name);
}

bool remove_own_trace_file(const QString& path, const QString& device)
{
    if (!trace_file_written_by(path, device) || !remove_temporary_trace_file(path))
        return false;
    forget(path);
    return true;
}

void remove_config_and_its_trace_files(mko::io::Workspace& workspace, const std::string& key)
{
    const mko::io::DeviceConfig_envelope* stored = workspace.find_config_by_key(key);
    const QString device = stored ? to_qstring(stored->description.confId.devId) : QString();
    const QStringList named = workspace.trace_files_named(key);
    workspace.remove_config_by_key(key);
    const QStringList still_named = workspace.trace_files_named();
    for (const QString& name : named)
        if (!still_named.contains(name))
            remove_own_trace_file(name, device);
}

} // namespace mko::core

/*
 * Decides which temporary trace files may be deleted, from notes kept in the application's
 * settings. A note links a file's absolute path to the project and device that wrote it, and is
 * dropped when another file or project comes to name the trace. A device's own deletion passes
 * three gates in turn: the note matches, no other stored configuration names the file, and no
 * program holds it. The settings are synced before notes are looked up and after they change,
 * since several programs share them. Without an application or an open project no note is made or
 * matched.
 */
#include "framework/core/temp_trace_files.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/io/project/workspace.h"
#include "framework/io/regular_file.h"
#include "platform/os/file_hold.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace mko::core {

namespace {

// One key a written file (its absolute path, encoded), with {project file, device} as the
// value; in the application's settings, not in the project: a copy of the project must not
// take the files along. A key a file, so that two programs noting files of their own do
// not overwrite each other's notes.
const char kWrittenGroup[] = "tracefiles/written/";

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
    // The URL form of Base64 has no slash, which QSettings would take as a group separator: a
    // whole path makes one child key, and path_of() can turn it back.
    const QByteArray encoded = QFileInfo(path).absoluteFilePath().toUtf8().toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QLatin1String(kWrittenGroup) + QString::fromLatin1(encoded);
}

QString path_of(const QString& key)
{
    return QString::fromUtf8(QByteArray::fromBase64(key.toLatin1(), QByteArray::Base64UrlEncoding));
}

void forget(const QString& path)
{
    if (QSettings* settings = store()) {
        settings->remove(key_of(path));
        settings->sync();
    }
}

// Whether `names` holds `path`, as written or as the same absolute path.
bool names_file(const QStringList& names, const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const QString& name : names)
        if (name == path || QFileInfo(name).absoluteFilePath() == absolute)
            return true;
    return false;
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
    settings->sync();
    // Files removed meanwhile (by the program or by hand) need no note any more.
    settings->beginGroup(QLatin1String(kWrittenGroup));
    // childKeys() returns a list of its own, so keys may be removed inside the loop. They are
    // relative to the open group, which is the form path_of() expects.
    for (const QString& key : settings->childKeys())
        if (!QFileInfo::exists(path_of(key)))
            settings->remove(key);
    // The group must be closed first: key_of() already puts it in front of the key, and it would
    // otherwise be doubled.
    settings->endGroup();
    settings->setValue(key_of(path), QStringList{project, device});
    settings->sync();
}

bool trace_file_written_by(const QString& path, const QString& device)
{
    QSettings* settings = store();
    const QString project = open_project();
    if (!settings || project.isEmpty() || device.isEmpty() || !is_temporary_trace_file(path))
        return false;
    settings->sync(); // another program may have given the file up
    // A missing note reads as an empty list and so never equals the pair. The order, project then
    // device, must be the one note_trace_file_written() stores.
    return settings->value(key_of(path)).toStringList() == QStringList{project, device};
}

void give_up_trace_files_named_in(const QString& config_file)
{
    QFile file(config_file);
    if (mko::io::open_regular_file_for_reading(file) != mko::io::ReadOpen::opened)
        return;
    QStringList named;
    mko::io::collect_trace_files(file.readAll(), named);
    for (const QString& name : named)
        forget(name);
}

bool remove_own_trace_file(const QString& path, const QString& device, const std::string& own_config)
{
    if (!trace_file_written_by(path, device))
        return false;
    MKOApplication* application = MKOApplication::instance();
    if (application && names_file(application->workspace()->trace_files_named_outside(own_config), path)) {
        // Its note stays: the file goes when the last configuration naming it leaves.
        qDebug("%s: %s kept (named by another configuration)", Q_FUNC_INFO, qUtf8Printable(path));
        return false;
    }
    if (!remove_temporary_trace_file(path))
        return false;
    // Forgotten only after the file is gone: a file still held keeps its note, so a later call can
    // try again.
    forget(path);
    return true;
}

void give_up_trace_files_named_in_project(const mko::io::Workspace& workspace)
{
    for (const QString& name : workspace.trace_files_named())
        forget(name);
}

void remove_trace_files_written_for(const QString& project_file)
{
    QSettings* settings = store();
    if (!settings || project_file.isEmpty())
        return;
    const QString project = QFileInfo(project_file).absoluteFilePath();
    settings->sync();
    settings->beginGroup(QLatin1String(kWrittenGroup));
    // The keys are collected and the group closed before the loop, which reads and removes by full
    // key.
    const QStringList keys = settings->childKeys();
    settings->endGroup();
    for (const QString& key : keys) {
        const QString full_key = QLatin1String(kWrittenGroup) + key;
        const QStringList note = settings->value(full_key).toStringList();
        if (note.isEmpty() || note.first() != project)
            continue;
        const QString path = path_of(key);
        if (!remove_temporary_trace_file(path))
            qDebug("%s: %s stays (shown by another program)", Q_FUNC_INFO, qUtf8Printable(path));
        // The note goes even when the file stays, unlike in remove_own_trace_file(), because its
        // project is going too.
        settings->remove(full_key);
    }
    settings->sync();
}

void remove_config_and_its_trace_files(mko::io::Workspace& workspace, const std::string& key)
{
    const mko::io::DeviceConfig_envelope* stored = workspace.find_config_by_key(key);
    // The device is copied out before the removal below, after which `stored` must not be used. An
    // unknown key gives an empty device, for which remove_own_trace_file() removes nothing.
    const QString device = stored ? to_qstring(stored->description.confId.devId) : QString();
    const QStringList named = workspace.trace_files_named(key);
    workspace.remove_config_by_key(key);
    const QStringList still_named = workspace.trace_files_named();
    // When two configurations name one file, removing the first leaves the name in still_named and
    // the file stays; removing the second lets the file go.
    for (const QString& name : named)
        if (!still_named.contains(name))
            remove_own_trace_file(name, device);
}

} // namespace mko::core

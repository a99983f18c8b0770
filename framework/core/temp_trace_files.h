#pragma once
// The temporary trace files of device windows: a whole-trace run writes its trace into a
// file made from the template "mkotrace" in the temporary-files folder, and the device's
// configuration keeps its name, so that the device's next window shows the last run again.
// Such a file is removed when the device's window replaces it (a new run, a loaded trace)
// and when the last configuration naming it leaves the project; never while a program
// shows it (every window holds the trace file it shows, see platform/os/file_hold.h).

#include <QString>

#include <string>

class QFile;

namespace mko::io {
class Workspace;
}

namespace mko::core {

// Whether `path` names a temporary trace file (its name begins with "mkotrace").
bool is_temporary_trace_file(const QString& path);
// Marks the open trace file as shown by this program until it is closed.
void hold_trace_file(const QFile& file);
// Removes a temporary trace file that no program shows; other files stay. True when the
// file is gone afterwards.
bool remove_temporary_trace_file(const QString& path);
// Takes the stored configuration `key` out of the project, then removes the temporary
// trace files that it named and no other stored configuration names.
void remove_config_and_its_trace_files(mko::io::Workspace& workspace, const std::string& key);

} // namespace mko::core

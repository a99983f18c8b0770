#pragma once
// The temporary trace files of device windows: a whole-trace run writes its trace into a
// file made from the template "mkotrace" in the temporary-files folder, and the device's
// configuration keeps its name, so that the device's next window shows the last run again.
//
// A device removes only a temporary file it wrote itself for the open project: the program
// notes each file a device writes (device and project, in the application's settings) and
// removes a file only for that device of that project — when the device's window replaces
// it (a new run, a loaded trace) and when the last configuration naming it leaves the
// project; never while another stored configuration of the project names it (a clone),
// and never while a program shows it (every window holds the trace file it shows, see
// platform/os/file_hold.h). A file whose name came from a configuration file, from a copy
// of the project or from the user is only shown: configuration files and other projects
// rely on it. Saving the project under another name, or opening a copy of it, gives up
// the notes of the files it names: two projects name them then, and neither removes them.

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

// Notes that the device `device` (its identity as text) wrote the temporary trace file
// `path` for the open project.
void note_trace_file_written(const QString& path, const QString& device);
// Whether the device `device` wrote `path` for the open project.
bool trace_file_written_by(const QString& path, const QString& device);
// The configuration file `config_file` names trace files (written or read by the program):
// no device removes them any more.
void give_up_trace_files_named_in(const QString& config_file);
// Removes `path` when the device `device` wrote it for the open project, no stored
// configuration of the project but `own_config` (the key of the configuration that named
// it until now, empty for none) names it and no program shows it; true when it was removed.
bool remove_own_trace_file(const QString& path, const QString& device, const std::string& own_config = std::string());
// The open project was saved under another name or opened as a copy: the trace files
// its configurations name stay named by the other file too, so no device removes them.
void give_up_trace_files_named_in_project(const mko::io::Workspace& workspace);

// The project `project_file` goes with the program (a temporary project): the temporary
// trace files its devices wrote go with it, and so do their notes. A file another program
// shows stays for that program; nothing of this project will name it again.
void remove_trace_files_written_for(const QString& project_file);

// Takes the stored configuration `key` out of the project, then removes the temporary
// trace files that its device wrote, that it named and no other stored configuration names.
void remove_config_and_its_trace_files(mko::io::Workspace& workspace, const std::string& key);

} // namespace mko::core

#pragma once
// The files a run keeps, the project it opens and the script it runs, must never be the
// file the program writes on request (the console output of "output-to-file", a script's
// dumps and text exports): writing it would replace them. One check for every such write,
// however either name is written (relative, "./", a link, a linked folder, a hard link).

#include <QString>

namespace mko::core {

enum class RunFile { none, project, script };

// Which of `project` and `script` the name `written` names (an empty one names none).
RunFile run_file_named_by(const QString& written, const QString& project, const QString& script);

// The file of the script the command line runs, as it was read (an absolute name), for
// the checks of the script's own writes; empty when no script runs from a file.
void set_script_file(const QString& file);
QString script_file();

} // namespace mko::core

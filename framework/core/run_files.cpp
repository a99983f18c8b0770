/*
 * Compares a name about to be written with the run's project and script, and remembers the
 * script's file name for later checks.
 */
#include "framework/core/run_files.h"

#include "framework/io/same_file.h"

namespace mko::core {

namespace {
QString script_file_name;
}

RunFile run_file_named_by(const QString& written, const QString& project, const QString& script)
{
    // The project is tested first, so it wins if both names mean the same file.
    if (mko::io::names_same_file(written, project))
        return RunFile::project;
    if (mko::io::names_same_file(written, script))
        return RunFile::script;
    return RunFile::none;
}

void set_script_file(const QString& file)
{
    script_file_name = file;
}

QString script_file()
{
    return script_file_name;
}

} // namespace mko::core

/*
 * Counts the live RunningScript and ScriptAhead objects, so a script counts as running or ahead
 * for exactly as long as such an object exists.
 */
#include "framework/core/running_script.h"

#include "framework/core/program_end.h"

#include <QtGlobal>

namespace mko::core {

namespace {
// A counter rather than a flag, so that ending an inner script leaves the outer one running.
int running_scripts = 0;
int scripts_ahead = 0;
}

RunningScript::RunningScript()
{
    ++running_scripts;
}

RunningScript::~RunningScript()
{
    --running_scripts;
}

bool script_running()
{
    return running_scripts > 0;
}

ScriptAhead::ScriptAhead()
{
    ++scripts_ahead;
}

ScriptAhead::~ScriptAhead()
{
    --scripts_ahead;
}

bool script_ahead()
{
    return scripts_ahead > 0;
}

void interrupt_running_script()
{
    if (!script_running())
        return;
    qDebug("interrupt_running_script: the main window closed while a script runs; the script is stopped");
    ProgramEnd::instance().request(kScriptInterruptedStatus);
}

} // namespace mko::core

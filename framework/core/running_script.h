#pragma once
// Whether a script is running (its text or its ScriptMain is being evaluated), for the
// main window, which does not see the script interface. A script runs on the GUI thread
// and the event loop cannot end before it returns: the program the user ends while a
// script runs must stop that script, or the process would stay on without a window for
// as long as the script loops.

namespace mko::core {

// The exit status of a program the user ended (its main window closed: Файл → Выход,
// Ctrl+Q, the window's close button) while a script was running: the script did not
// finish and did not decide the status. (0 and 1 are a finished script's, 128 + n a
// termination signal's.)
constexpr int kScriptInterruptedStatus = 2;

// Marks a script as running for as long as it lives; runs may nest.
class RunningScript {
public:
    RunningScript();
    ~RunningScript();
    RunningScript(const RunningScript&) = delete;
    RunningScript& operator=(const RunningScript&) = delete;
};

// True while at least one RunningScript lives. GUI thread only.
bool script_running();

// Marks the start-up of a run given a script ("run-script") until that script starts: the
// run is unattended from its first step, so what the start-up shows must not wait for an
// answer the script's caller cannot give.
class ScriptAhead {
public:
    ScriptAhead();
    ~ScriptAhead();
    ScriptAhead(const ScriptAhead&) = delete;
    ScriptAhead& operator=(const ScriptAhead&) = delete;
};

// True while a ScriptAhead lives. GUI thread only.
bool script_ahead();

// Called once the main window has closed. A running script is stopped as a termination
// signal stops it (its waits return, its run ends; the program's end then closes the
// devices and writes their traces), and the program ends with kScriptInterruptedStatus.
// Nothing happens when no script runs.
void interrupt_running_script();

} // namespace mko::core

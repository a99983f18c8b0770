#pragma once
// A command run in a process group of its own, so that it can be ended as one with all it
// started: also a process it left behind, whose parent ended and which init took over.
//
// The group is not the terminal's foreground group: the terminal's Ctrl+C reaches our
// program, not the command, and our program passes it on. The command keeps the terminal
// for its output; a read from the terminal fails instead of stopping the command for good
// (a background group that reads its terminal would be stopped by SIGTTIN).

#include <QList>
#include <QProcess>

namespace mko::os {

class GroupedProcess : public QProcess {
public:
    using QProcess::QProcess;

    // The process group of the started program (its own number), 0 before it runs.
    qint64 group() const { return processId(); }

protected:
    void setupChildProcess() override;
};

// Ends the process group `group` and whatever its members started, also what left the
// group: each of `asked` in turn, then after `grace_ms` SIGKILL to what is left. Returns
// once nothing of it runs any more, or a second `grace_ms` later (a process the system
// holds in an uninterruptible wait).
void end_process_group(qint64 group, const QList<int>& asked, int grace_ms);

} // namespace mko::os

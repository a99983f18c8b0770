#include "platform/os/process_group.h"

#include "platform/os/process_tree.h"

#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace mko::os {

namespace {

constexpr std::chrono::milliseconds kLookStep{10};

// Sends `signal_number` to the whole group at once (a process forked a moment ago among
// them) and to each process of `known`, some of which left the group. The group is
// signalled only while it has a member (one that ended but was not reaped counts): the
// number of a group that went can be taken again.
void signal_all(qint64 group, const ProcessTree& known, int signal_number)
{
    if (::kill(-pid_t(group), 0) == 0)
        ::kill(-pid_t(group), signal_number);
    known.signal(signal_number);
}

bool still_runs(qint64 group, const ProcessTree& known)
{
    ProcessTree now = ProcessTree::of_group(group);
    now.add(known);
    return now.running();
}

// Waits up to `ms` for nothing of the group and of `known` to run.
void wait_for_end(qint64 group, const ProcessTree& known, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (still_runs(group, known) && !waited.hasExpired(ms))
        std::this_thread::sleep_for(kLookStep);
}

} // namespace

void GroupedProcess::setupChildProcess()
{
    // Only calls safe between fork and exec.
    ::setpgid(0, 0);
    ::signal(SIGTTIN, SIG_IGN);
    ::signal(SIGTTOU, SIG_IGN);
}

void end_process_group(qint64 group, const QList<int>& asked, int grace_ms)
{
    if (group <= 0)
        return;
    ProcessTree known = ProcessTree::of_group(group);
    for (int signal_number : asked) {
        signal_all(group, known, signal_number);
        known.add(ProcessTree::of_group(group));
    }
    wait_for_end(group, known, grace_ms);
    known.add(ProcessTree::of_group(group));
    signal_all(group, known, SIGKILL);
    wait_for_end(group, known, grace_ms);
}

} // namespace mko::os

#include "platform/os/pipe_writes.h"

#include <csignal>
#include <cstring>

namespace mko::os {

namespace {

// Does nothing: its presence alone keeps SIGPIPE from ending the process.
void on_broken_pipe(int) {}

} // namespace

void make_writes_to_a_deserted_pipe_fail()
{
    struct sigaction current;
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_broken_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace mko::os

#pragma once
// A write into a pipe whose reader has gone (the program's output piped into `head`, a
// named pipe whose reader left) would end the process by SIGPIPE on the spot: no teardown,
// devices not closed, temporary files left behind. From this call on such a write fails
// with EPIPE instead, and the writer decides what comes of it.

namespace mko::os {

// For the whole process and for good. Programs the process starts get the usual SIGPIPE
// again (a handler does not outlive exec). A SIGPIPE ignored when the process started is
// left ignored: such writes fail the same way.
void make_writes_to_a_deserted_pipe_fail();

} // namespace mko::os

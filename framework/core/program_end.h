#pragma once
// The end of the program asked for from outside (a termination signal, output that can no
// longer be written, the user closing the main window beside a script) while the program
// may be busy inside a script or a wait for a device. Such an end wins: its status stands
// against any later ordinary end (a script's result is not applied), and every loop that
// waits inside the event loop for a script asks here whether to give up.

#include <QObject>

namespace mko::core {

class ProgramEnd : public QObject {
    Q_OBJECT
public:
    static ProgramEnd& instance();

    // Ends the event loop with `status`; the first request's status is kept. A later
    // request (a second signal) tells everything again to give up, with that status.
    void request(int status);
    bool requested() const { return requested_; }
    // The status of the request; 0 when none came.
    int status() const { return status_; }

    // Forgets a request: each run of the program starts without one.
    void reset();

signals:
    // Emitted at every request, after the event loop was told to end: whatever still
    // runs inside the loop (a script, a wait) gives up.
    void endRequested();

private:
    ProgramEnd() = default;

    bool requested_ = false;
    int status_ = 0;
};

} // namespace mko::core

#pragma once
// A request to terminate the process (SIGTERM, SIGINT from Ctrl+C, SIGHUP when the
// terminal closes) ends the event loop instead of killing the process, so that the
// normal teardown runs: temporary files are removed and the adapters are released. A
// signal that was ignored when the program started (nohup, a background job) stays ignored.

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // One at a time. While it lives, each of those signals ends the event loop with the
    // status 128 + the signal's number, as a shell reports a process ended by it; when it
    // goes, each signal does again what it did before.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // A signal that came while the event loop could not hear it (a call that blocks the
    // loop, waiting for a program it runs) is handled now, as the loop would handle it.
    // True when one was. Nothing happens while no TerminationSignals lives.
    static bool take_pending();

signals:
    // After the event loop was told to end: whatever runs inside it (a script, a wait)
    // has to give up too, and its later end must not change the status.
    void terminationRequested(int status);

private:
    void on_signal();
    bool take_one();

    QSocketNotifier* notifier_ = nullptr;
};

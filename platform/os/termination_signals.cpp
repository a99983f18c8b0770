#include "platform/os/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <iterator>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only do async-signal-safe work: it writes the signal's number into a
// socket that the event loop watches.
int signal_pipe[2] = {-1, -1};

TerminationSignals* current = nullptr;

void on_termination_signal(int signal_number)
{
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}

// What each signal did before the handler was set: put back as it was when it goes.
struct sigaction previous_actions[std::size(kSignals)];

// A signal that was ignored when the program started stays ignored, as shells and other
// programs keep it: `nohup`, or a background job of a shell without job control (SIGINT),
// asked that this run outlive the session or the keyboard's Ctrl+C.
bool ignored_at_start(const struct sigaction& action)
{
    return action.sa_handler == SIG_IGN;
}

void install_handler()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &previous_actions[i]);
        if (ignored_at_start(previous_actions[i]))
            qDebug("TerminationSignals: signal %d was ignored at the start and stays ignored", kSignals[i]);
        else
            sigaction(kSignals[i], &action, nullptr);
    }
}

void restore_previous_handlers()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &previous_actions[i], nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // Non-blocking: the handler never waits for room, and a look for a pending signal
    // never waits for one.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_pipe) != 0) {
        qWarning("TerminationSignals: no socket pair, termination signals keep their default action");
        return;
    }
    notifier_ = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::on_signal);
    install_handler();
    current = this;
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier_)
        return;
    if (current == this)
        current = nullptr;
    restore_previous_handlers();
    ::close(signal_pipe[0]);
    ::close(signal_pipe[1]);
    signal_pipe[0] = signal_pipe[1] = -1;
}

bool TerminationSignals::take_pending()
{
    return current && current->take_one();
}

void TerminationSignals::on_signal()
{
    take_one();
}

bool TerminationSignals::take_one()
{
    unsigned char signal_number = 0;
    if (::read(signal_pipe[1], &signal_number, 1) != 1)
        return false;
    qDebug("TerminationSignals: signal %d, ending the event loop", int(signal_number));
    QCoreApplication::exit(128 + signal_number);
    emit terminationRequested(128 + signal_number);
    return true;
}

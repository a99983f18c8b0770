#include "platform/os/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>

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

void set_handler(void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : kSignals)
        sigaction(signal_number, &action, nullptr);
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
    set_handler(on_termination_signal);
    current = this;
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier_)
        return;
    if (current == this)
        current = nullptr;
    set_handler(SIG_DFL);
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

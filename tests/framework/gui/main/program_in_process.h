#pragma once
// The real program (run_application) in the test's own process, so that a test can reach
// its main window and devices while it runs.

#include "framework/core/base/main_window.h"
#include "framework/core/program_end.h"
#include "framework/gui/main/run_program.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <functional>

#include <unistd.h>
#include <vector>

namespace fixture {

// The program run with `arguments`; `while_running` (when given) is called once the main
// window exists, the event loop runs and `ready` holds (from inside a script's wait when a
// script waits then), then the event loop ends with status 0. The program's exit status.
inline int run_in_process(const QStringList& arguments, const std::function<bool()>& ready,
                          const std::function<void()>& while_running)
{
    QList<QByteArray> storage{QByteArrayLiteral("tavrin")};
    for (const QString& argument : arguments)
        storage << QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Start-up draws the main window before the event loop runs, and an exit asked for
        // then would be lost: wait for the loop.
        if (!mko::core::main_window() || QThread::currentThread()->loopLevel() == 0 || !ready())
            return;
        watch.stop();
        if (while_running)
            while_running();
        QCoreApplication::exit(0);
    });
    watch.start();
    return run_application(int(storage.size()), argv.data());
}

inline int run_in_process(const QStringList& arguments, const std::function<void()>& while_running = {})
{
    return run_in_process(arguments, [] { return true; }, while_running);
}

// Sends this process `signal`, as a session's end or `kill` would, and turns the event loop
// until the program has taken it (10 s at most), as its own loop would.
inline void end_by_signal(int signal)
{
    ::kill(::getpid(), signal);
    QElapsedTimer waited;
    waited.start();
    while (!mko::core::ProgramEnd::instance().requested() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace fixture

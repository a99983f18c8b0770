#pragma once
// The real program (TAVRIN_BINARY) as a second process of a start-up test: run to its
// end, kept running as the "other program" that holds a project, or ended by a signal.

#include "framework/io/project/workspace.h"

#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include <csignal>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace fixture {

struct ProgramResult {
    int status = -1;       // the exit code; -1 when the program crashed or did not end
    bool finished = false; // it ended within the time
    QByteArray standard_output;
    QByteArray standard_error;
};

// The status of a program that could not become the user it was to run as.
constexpr int kNoUser = 125;

// A process that runs as the user `uid` (when not 0): root reads and writes every file,
// so what the program does with a file it may not read is seen only as another user.
// In a process group of its own when `own_group` is set, as a shell starts a job: a
// signal to the group (Ctrl+C) then reaches the program and what it started, not the test.
class UserProcess : public QProcess {
public:
    explicit UserProcess(uid_t uid, bool own_group = false) : uid_(uid), own_group_(own_group) {}

    // The program starts with the signal ignored, as `nohup` starts it (SIGHUP) or a shell
    // without job control starts a background job (SIGINT). Before start().
    void ignore_at_start(int signal_number) { ignored_.push_back(signal_number); }

protected:
    void setupChildProcess() override
    {
        if (own_group_)
            ::setpgid(0, 0);
        struct sigaction ignoring {};
        ignoring.sa_handler = SIG_IGN;
        sigemptyset(&ignoring.sa_mask);
        for (int signal_number : ignored_)
            ::sigaction(signal_number, &ignoring, nullptr);
        if (uid_ != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid_) != 0 || ::setuid(uid_) != 0))
            ::_exit(kNoUser);
    }

private:
    uid_t uid_;
    bool own_group_;
    std::vector<int> ignored_;
};

// The one way the tests start the program: off screen, with a log of its own (TAVRIN_LOG),
// in `folder` when one is given and with the variables of `extra` besides the test's own,
// as the user `uid` when one is given (the test then runs as root), in a process group of
// its own when `own_group` is set. `before_start` shapes the process before it starts: where
// its standard output goes, the signals it starts with ignored.
// A program still running when the object goes is terminated, and killed if it stays.
class ProgramProcess {
public:
    ProgramProcess(const QStringList& arguments, const QString& log, const QString& folder = QString(),
                   const QProcessEnvironment& extra = QProcessEnvironment(), uid_t uid = 0, bool own_group = false,
                   const std::function<void(UserProcess&)>& before_start = nullptr)
        : process_(uid, own_group)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVRIN_LOG"), log);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(extra);
        process_.setProcessEnvironment(environment);
        if (!folder.isEmpty())
            process_.setWorkingDirectory(folder);
        if (before_start)
            before_start(process_);
        process_.start(QStringLiteral(TAVRIN_BINARY), arguments);
    }
    ~ProgramProcess()
    {
        if (process_.state() != QProcess::NotRunning)
            terminate(5000);
        kill();
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The next line the program prints, as printed; empty when none comes in time.
    QByteArray next_line(int timeout_ms = 20000)
    {
        while (!process_.canReadLine() && process_.waitForReadyRead(timeout_ms)) {
        }
        return process_.readLine();
    }
    // The next line the program prints on standard error, as printed; empty when none comes
    // in time.
    QByteArray next_error_line(int timeout_ms = 20000)
    {
        process_.setReadChannel(QProcess::StandardError);
        while (!process_.canReadLine() && process_.waitForReadyRead(timeout_ms)) {
        }
        const QByteArray line = process_.canReadLine() ? process_.readLine() : QByteArray();
        process_.setReadChannel(QProcess::StandardOutput);
        return line;
    }
    // The next line the program prints on standard error that holds `text`; empty when none
    // comes in time. What it prints there before that line is passed over.
    QByteArray next_error_line_with(const QByteArray& text, int timeout_ms = 20000)
    {
        QByteArray line;
        do
            line = next_error_line(timeout_ms);
        while (!line.isEmpty() && !line.contains(text));
        return line;
    }
    // Waits for the program's end; one that does not end in time is killed.
    ProgramResult wait_for_end(int timeout_ms = 30000)
    {
        const bool finished = process_.waitForFinished(timeout_ms);
        if (!finished)
            kill();
        return result(finished);
    }
    // SIGTERM, as a shell's kill or the end of a session sends, then waits for the end.
    ProgramResult terminate(int timeout_ms = 10000)
    {
        process_.terminate();
        return result(process_.waitForFinished(timeout_ms));
    }
    // The signal `signal_number`, as a shell's kill or Ctrl+C sends it, then waits for the end.
    ProgramResult end_by_signal(int signal_number, int timeout_ms = 20000)
    {
        send_signal(signal_number);
        return result(process_.waitForFinished(timeout_ms));
    }
    // The signal `signal_number` to the program alone, without waiting for anything.
    void send_signal(int signal_number) { ::kill(pid_t(process_.processId()), signal_number); }
    // The signal `signal_number` to the program's whole process group (started with
    // `own_group`), as Ctrl+C in its terminal sends it, then waits for the end.
    ProgramResult end_group_by_signal(int signal_number, int timeout_ms = 20000)
    {
        ::kill(-pid_t(process_.processId()), signal_number);
        return result(process_.waitForFinished(timeout_ms));
    }
    // Holds the program still for `ms` milliseconds, as a machine under load can: its
    // clocks run on, its threads do not (SIGSTOP, then SIGCONT).
    void hold_still(int ms)
    {
        ::kill(pid_t(process_.processId()), SIGSTOP);
        QTest::qSleep(ms);
        ::kill(pid_t(process_.processId()), SIGCONT);
    }
    void kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished();
    }

private:
    ProgramResult result(bool finished)
    {
        ProgramResult result;
        result.finished = finished;
        result.status = finished && process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        result.standard_output = process_.readAllStandardOutput();
        result.standard_error = process_.readAllStandardError();
        return result;
    }

    UserProcess process_;
};

// A server that ends with the test process, also when that process ends without unwinding
// its stack (QtTest's exit on an unknown test function, an abort): it would be left running.
class ServerProcess : public QProcess {
protected:
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

// A screen of its own for a program whose boxes a user could answer: a virtual X server
// (Xvfb) on the first free display, 1366 x 768, for as long as the object lives.
class VirtualScreen {
public:
    VirtualScreen()
    {
        // The server writes the number of the display it took once it accepts clients.
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!server_.waitForStarted(10000))
            return;
        while (!server_.canReadLine() && server_.state() == QProcess::Running && server_.waitForReadyRead(30000)) {
        }
        const QByteArray number = server_.readLine().trimmed();
        if (!number.isEmpty())
            display_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~VirtualScreen()
    {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished();
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // Empty when no server could be started.
    QString display() const { return display_; }
    // The variables that put a program on this screen.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DISPLAY"), display_);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

private:
    ServerProcess server_;
    QString display_;
};

// Runs the program in `folder` with the log `log` and waits for its end.
inline ProgramResult run_program_process(const QStringList& arguments, const QString& folder, const QString& log)
{
    return ProgramProcess(arguments, log, folder).wait_for_end();
}

// The program running on `project_file`, which it holds until the end. A script that
// keeps the program running tells when the start-up is complete: only then is the
// project file no longer written by the start.
class ProgramHoldingProject {
public:
    explicit ProgramHoldingProject(const QString& project_file)
    {
        const QString script = project_file + QStringLiteral(".hold.js");
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("function ScriptMain(args) { Runtime.log('holding'); return ScriptReturnValue.ContinueExecution; }\n");
        file.close();

        program_ = std::make_unique<ProgramProcess>(
            QStringList{QStringLiteral("-c"), project_file, QStringLiteral("--run-script=") + script},
            project_file + QStringLiteral(".holder.log"));
        holds_ = program_->next_line().trimmed() == "holding" && mko::io::Workspace::is_file_busy(project_file);
    }

    bool holds() const { return holds_; }

private:
    std::unique_ptr<ProgramProcess> program_;
    bool holds_ = false;
};

} // namespace fixture

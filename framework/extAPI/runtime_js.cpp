#include "framework/extAPI/runtime_js.h"

#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/program_end.h"
#include "framework/extAPI/common.h"
#include "framework/extAPI/script_arguments.h"
#include "platform/os/process_group.h"
#include "platform/os/termination_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScriptContext>
#include <QScriptEngine>

#include <climits>
#include <csignal>
#include <exception>

namespace mko::extAPI {

namespace {
constexpr int kWaitStepMs = 10;
constexpr int kCrashedStatus = -1;

// The command line the interpreter runs: the script's own command, then each argument as
// one word that nothing inside it can change.
QString command_line(const QString& app, const QStringList& args)
{
    QString line = app;
    for (const QString& arg : args) {
        // Inside single quotes the interpreter takes every character as it is; a quote of
        // the argument itself ends the quoting, is given escaped and the quoting resumes.
        QString quoted = arg;
        quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
        line += QStringLiteral(" '") + quoted + QLatin1Char('\'');
    }
    return line;
}

// How often a command's wait looks for the program's end, and how long an ended
// command may take to go before it is killed.
constexpr int kCommandLookMs = 50;
constexpr int kCommandGraceMs = 1000;

// The program was told to end, also by a termination signal that came while the event loop
// did not run.
bool program_is_to_end()
{
    TerminationSignals::take_pending();
    return mko::core::ProgramEnd::instance().requested();
}

// The signal that ended the program when the terminal would have given it to the command
// too (Ctrl+C, the terminal gone), had the command not run in a group of its own; else 0.
int signal_passed_on()
{
    const int signal_number = mko::core::ProgramEnd::instance().status() - 128;
    return signal_number == SIGINT || signal_number == SIGHUP ? signal_number : 0;
}

// Ends the command with the program: its whole process group (the interpreter, every
// program it started, also one handed to init) and what those started outside it; nothing
// of the script's is left running, also when the interpreter itself has just ended.
// Asked first, killed when it stays.
void end_command(mko::os::GroupedProcess& process, qint64 group)
{
    QList<int> asked{SIGTERM};
    if (const int passed_on = signal_passed_on())
        asked.prepend(passed_on);
    mko::os::end_process_group(group, asked, kCommandGraceMs);
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(kCommandGraceMs);
}

// Runs the argument checks of a call; a refused argument is the script's error.
template <typename Check>
bool accepted(QScriptContext* context, Check check)
{
    try {
        check();
        return true;
    } catch (const std::exception& error) {
        if (context)
            context->throwError(to_qstring(error.what()));
        return false;
    }
}
} // namespace

RuntimeJS::RuntimeJS(const QStringList& script_args, QObject* parent)
    : QObject(parent),
      script_args_(script_args)
{
}

void RuntimeJS::log(const QString& str)
{
    mko::core::Output::console()->print(str);
}

void RuntimeJS::wait(int ms)
{
    MKO_CHECK(QCoreApplication::instance());
    const ScriptArguments arguments(context(), "wait");
    if (!accepted(context(), [&] { ms = int(arguments.whole_number(0, "ms", INT_MIN, INT_MAX, ms)); }))
        return;
    // The program is asked to end (a termination signal): the wait, and with it the
    // script, gives up, whatever loop the script is in.
    const mko::core::ProgramEnd& end = mko::core::ProgramEnd::instance();
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, qMax(ms, 0));
        if (end.requested())
            break;
        sleep(kWaitStepMs);
    } while (timer.elapsed() < ms);
    if (end.requested() && engine())
        engine()->abortEvaluation();
}

int RuntimeJS::execute(const QString& app, const QStringList& args)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    // A NUL would end the command line early, whatever follows it.
    const ScriptArguments arguments(context(), "execute");
    if (!accepted(context(), [&] {
            arguments.command(0, "app", app);
            arguments.command_arguments(1, "args", args);
        }))
        return kCrashedStatus;
    // In a process group of its own, so that the program's end ends all of it.
    mko::os::GroupedProcess process;
    // The command shares the console, as a command run by the system would.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The event loop does not run meanwhile, so a termination signal is looked for here.
    bool ended = program_is_to_end();
    if (!ended)
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command_line(app, args)});
    const bool started = !ended && process.waitForStarted(-1);
    const qint64 group = started ? process.group() : 0;
    while (started && !ended && process.state() != QProcess::NotRunning && !process.waitForFinished(kCommandLookMs))
        ended = program_is_to_end();
    // A signal that came as the command ended: the script runs no further statement.
    ended = ended || program_is_to_end();
    if (ended) {
        qDebug("(%s, %d): the program ends; the command ends with it", Q_FUNC_INFO, __LINE__);
        end_command(process, group);
        if (engine())
            engine()->abortEvaluation();
        return kCrashedStatus;
    }
    // Only an interpreter that did not start is the script's error. What the command came to
    // is its status, as the interpreter tells it: 127 for a command it cannot find, 126 for
    // one it cannot run (which a command may also give itself), 128 + n for one ended by the
    // signal n.
    if (!started) {
        if (context())
            context()->throwError(QStringLiteral("Не удалось запустить процесс"));
        return kCrashedStatus;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : kCrashedStatus;
}

} // namespace mko::extAPI

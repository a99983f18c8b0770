#include "framework/extAPI/runtime_js.h"

#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/program_end.h"
#include "framework/extAPI/common.h"
#include "framework/extAPI/script_arguments.h"
#include "platform/os/process_tree.h"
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
constexpr int kNotExecutableStatus = 126;
constexpr int kNotFoundStatus = 127;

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

// Ends the command with the program: the interpreter and every program it started (they
// are the program's own children; nothing of the script's is left running). Asked first,
// killed when it stays.
void end_command(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    mko::os::ProcessTree tree(process.processId());
    tree.signal(SIGTERM);
    if (process.waitForFinished(kCommandGraceMs))
        return;
    tree.add(mko::os::ProcessTree(process.processId()));
    tree.signal(SIGKILL);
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
    QProcess process;
    // The command shares the console, as a command run by the system would.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The event loop does not run meanwhile, so a termination signal is looked for here.
    bool ended = program_is_to_end();
    if (!ended)
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command_line(app, args)});
    const bool started = !ended && process.waitForStarted(-1);
    while (started && !ended && process.state() != QProcess::NotRunning && !process.waitForFinished(kCommandLookMs))
        ended = program_is_to_end();
    // Ctrl+C ends the command and the program alike: the script runs no further statement.
    ended = ended || program_is_to_end();
    if (ended) {
        qDebug("(%s, %d): the program ends; the command ends with it", Q_FUNC_INFO, __LINE__);
        end_command(process);
        if (engine())
            engine()->abortEvaluation();
        return kCrashedStatus;
    }
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : kCrashedStatus;
    // The interpreter answers 127 for a command it cannot find and 126 for one it cannot
    // run: for the script the program did not start, as when the interpreter itself did not.
    if (!started || status == kNotFoundStatus || status == kNotExecutableStatus) {
        if (context())
            context()->throwError(QStringLiteral("Не удалось запустить процесс"));
        return kCrashedStatus;
    }
    return status;
}

} // namespace mko::extAPI

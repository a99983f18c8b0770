#include "framework/extAPI/runtime_js.h"

#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/program_end.h"
#include "framework/extAPI/common.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScriptContext>
#include <QScriptEngine>

namespace mko::extAPI {

namespace {
constexpr int kWaitStepMs = 10;
constexpr int kCrashedStatus = -1;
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
    QProcess process;
    // The program shares the console, as a command run by the system would.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(app, args);
    if (!process.waitForStarted(-1)) {
        if (context())
            context()->throwError(QStringLiteral("Не удалось запустить процесс"));
        return kCrashedStatus;
    }
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : kCrashedStatus;
}

} // namespace mko::extAPI

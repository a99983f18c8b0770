#include "framework/extAPI/script_objects_collection.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/program_end.h"
#include "framework/extAPI/common.h"
#include "framework/extAPI/script_wrapping.h"

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptEngine>

#include <exception>

namespace mko::extAPI {

namespace {

constexpr int kWaitStepMs = 100;

// Collects what the nested run reports through Output instead of showing it, and puts the
// previous sink back when it goes, also when the run threw.
class ReplaceMessageHandler : public mko::core::IMessageHandler {
public:
    ReplaceMessageHandler() : prev_(this) {}
    void message(const QString& text) override { text_ += text + QLatin1Char('\n'); }
    const QString& text() const { return text_; }

private:
    QString text_;
    mko::core::Output::ScopedHandler prev_;
};

} // namespace

// ---- ExtAPIInAnotherThreadJS -------------------------------------------------------------

void ExtAPIInAnotherThreadJS::reset_answer()
{
    done_ = false;
    errmsg_.clear();
    result_ = QVariant();
}

QVariant ExtAPIInAnotherThreadJS::run_script(const QString& script)
{
    qDebug("%s: begin", Q_FUNC_INFO);
    // Once the program is to end (a termination signal, the main window closed), no run
    // is queued, no handler of the script is called, and a wait gives up: the calling
    // script is stopped as Runtime.wait stops it.
    const mko::core::ProgramEnd& end = mko::core::ProgramEnd::instance();
    reset_answer();
    if (!end.requested())
        emit run_script_called(script);
    while (!done_ && !end.requested()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitStepMs);
        if (!done_ && !end.requested())
            sleep(kWaitStepMs);
    }
    if (end.requested()) {
        reset_answer();
        if (engine())
            engine()->abortEvaluation();
        return QVariant();
    }
    if (!errmsg_.isEmpty()) {
        const QString error = errmsg_;
        reset_answer();
        if (context())
            context()->throwError(error);
        return QVariant();
    }
    const QVariant result = result_;
    reset_answer();
    return result;
}

void ExtAPIInAnotherThreadJS::call_done(const QString& errmsg, const QVariant& res)
{
    done_ = true;
    errmsg_ = errmsg;
    result_ = res;
}

// ---- ScriptObjectCollection ------------------------------------------------------------------

ScriptObjectCollection::ScriptObjectCollection(QObject* parent)
    : QObject(parent),
      runner_(QString(), {}, nullptr)
{
    // Queued: the nested run starts from the event loop that the waiting call turns.
    connect(&ext_api_, &ExtAPIInAnotherThreadJS::run_script_called, this, &ScriptObjectCollection::run_script,
            Qt::QueuedConnection);
    connect(this, &ScriptObjectCollection::call_done, &ext_api_, &ExtAPIInAnotherThreadJS::call_done);
}

void ScriptObjectCollection::register_in(QScriptEngine* engine)
{
    engine->globalObject().setProperty(QStringLiteral("ExtAPI"), script_object(*engine, &ext_api_));
}

void ScriptObjectCollection::run_script(const QString& script)
{
    qDebug("%s: begin", Q_FUNC_INFO);
    QString messages;
    QVariant result;
    QString error;
    {
        ReplaceMessageHandler collector;
        try {
            result = runner_.run_script(script);
        } catch (const ScriptFailure& failure) {
            qDebug("%s: catch exception: %s", Q_FUNC_INFO, failure.what());
            error = failure.report();
        } catch (const std::exception& failure) {
            qDebug("%s: catch exception: %s", Q_FUNC_INFO, failure.what());
            error = to_qstring(failure.what());
        }
        messages = collector.text();
    }
    emit call_done(messages + error, error.isEmpty() ? result : QVariant());
}

} // namespace mko::extAPI

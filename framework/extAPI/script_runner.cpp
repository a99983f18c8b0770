#include "framework/extAPI/script_runner.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/program_end.h"
#include "framework/core/running_script.h"
#include "framework/extAPI/devices_js.h"
#include "framework/extAPI/result_js.h"
#include "framework/extAPI/return_value_js.h"
#include "framework/extAPI/runtime_js.h"
#include "framework/extAPI/script_objects_collection.h"
#include "framework/extAPI/script_wrapping.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QScriptContext>
#include <QScriptEngine>
#include <QStringList>

#include <exception>
#include <stdexcept>

using mko::core::Output;

namespace mko::extAPI {

namespace {
// While script code runs, the GUI keeps processing events at this interval.
constexpr int kProcessEventsIntervalMs = 100;

const char kMainCall[] = "ScriptMain(Runtime.script_args);";

// The text of a thrown value, as String() gives it; when that conversion throws, the text
// of what it threw (once more, then nothing).
const char kThrownText[] = "(function (value) {\n"
                           "  try { return String(value); }\n"
                           "  catch (e) { try { return String(e); } catch (f) { return ''; } }\n"
                           "})(thrown)";

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1 };

bool end_requested()
{
    return mko::core::ProgramEnd::instance().requested();
}

// The text of the thrown value `thrown`. A value may bring its own toString, which may
// loop: it is evaluated as script code is, so the program's end stops it too.
QString thrown_text(QScriptEngine& engine, const QScriptValue& thrown)
{
    QScriptContext* context = engine.pushContext();
    context->activationObject().setProperty(QStringLiteral("thrown"), thrown);
    const QScriptValue text = engine.evaluate(QLatin1String(kThrownText));
    engine.popContext();
    return text.isString() ? text.toString() : QString();
}

// A value of a run, taken from it before its objects go: an object of the run in it
// ("Devices", a device object, however deep in lists and maps) becomes null, so no one
// ever holds a deleted object. The result tokens live as long as the program and stay.
QVariant without_run_objects(const QVariant& value)
{
    const int type = value.userType();
    if (QMetaType::typeFlags(type) & QMetaType::PointerToQObject)
        return QVariant::fromValue<QObject*>(qobject_cast<ResultJS*>(value.value<QObject*>()));
    if (type == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = without_run_objects(element);
        return list;
    }
    if (type == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (QVariant& element : map)
            element = without_run_objects(element);
        return map;
    }
    if (type == QMetaType::QVariantHash) {
        QVariantHash hash = value.toHash();
        for (QVariant& element : hash)
            element = without_run_objects(element);
        return hash;
    }
    return value;
}
} // namespace

ScriptFailure::ScriptFailure(const QString& report)
    : std::runtime_error(to_std_string(report)),
      report_(report)
{
}

ScriptRunner::ScriptRunner(const QString& script, const std::list<std::string>& args, QObject* parent)
    : QObject(parent),
      script_(script),
      args_(args)
{
}

ScriptRunner::Outcome ScriptRunner::evaluate(QObject* return_value, ScriptObjectCollection* nested) const
{
    // The main window, once closed, stops the script instead of waiting for it.
    const mko::core::RunningScript running;
    QStringList arguments;
    for (const std::string& argument : args_)
        arguments << to_qstring(argument);
    // The run's objects outlive the engine, so no wrapper ever points at a deleted object.
    // Destroying "Devices" forgets the script's device objects and leaves the devices open.
    DevicesJS devices;
    RuntimeJS runtime(arguments);

    QScriptEngine engine;
    engine.setProcessEventsInterval(kProcessEventsIntervalMs);
    // The program asked to end stops the script wherever it is (the engine processes
    // events while script code runs); the script cannot catch this.
    connect(&mko::core::ProgramEnd::instance(), &mko::core::ProgramEnd::endRequested, &engine,
            [&engine] { engine.abortEvaluation(); });
    show_objects_as_script_objects(engine);
    QScriptValue global = engine.globalObject();
    global.setProperty(QStringLiteral("Devices"), script_object(engine, &devices));
    global.setProperty(QStringLiteral("Runtime"), script_object(engine, &runtime));
    if (return_value)
        global.setProperty(QStringLiteral("ScriptReturnValue"), script_object(engine, return_value));
    if (nested)
        nested->register_in(&engine);

    Outcome outcome;
    // Once the program is to end, no evaluation starts. An aborted evaluation leaves no
    // uncaught exception behind, so the end is asked for after each one.
    if (end_requested())
        return outcome;
    // Each evaluate() forgets the exception of the one before: a script text that does
    // not compile must be reported as such, not as a missing ScriptMain.
    engine.evaluate(script_, QString(), 1);
    if (end_requested())
        return outcome;
    if (!engine.hasUncaughtException()) {
        const QScriptValue result = engine.evaluate(QLatin1String(kMainCall), QString(), 1);
        if (end_requested())
            return outcome;
        // Only the tokens outlive the run: any other object (a device object, "Runtime")
        // goes with it, so its address is never handed on.
        outcome.result_token = qobject_cast<ResultJS*>(result.toQObject());
        // The main run wants the token only; a nested run's caller gets the value.
        if (!return_value)
            outcome.result_value = without_run_objects(result.toVariant());
    }
    if (engine.hasUncaughtException()) {
        outcome.has_exception = true;
        outcome.exception_text = thrown_text(engine, engine.uncaughtException());
    }
    return outcome;
}

void ScriptRunner::run()
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    const mko::core::ProgramEnd& end = mko::core::ProgramEnd::instance();
    if (end.requested())
        return;
    try {
        ReturnValueJS return_value;
        ScriptObjectCollection nested_runs; // "ExtAPI"
        const Outcome outcome = evaluate(&return_value, &nested_runs);
        // Ended from outside: the event loop ends with that status, not the script's.
        if (end.requested()) {
            qDebug("(%s, %d): the script was stopped by the program's end", Q_FUNC_INFO, __LINE__);
            return;
        }
        if (outcome.has_exception) {
            const QString report = QStringLiteral("Catch exception:")
                + QStringLiteral("\nException: %1").arg(outcome.exception_text);
            Output::error(QStringLiteral("Backtrace:\n%1").arg(report));
            QCoreApplication::exit(kExitFailure);
            return;
        }
        if (outcome.result_token == ResultJS::exit_success()) {
            QCoreApplication::exit(kExitSuccess);
        } else if (outcome.result_token == ResultJS::exit_failure()) {
            QCoreApplication::exit(kExitFailure);
        } else if (outcome.result_token != ResultJS::continue_execution()) {
            qDebug("(%s, %d): wrong result type", Q_FUNC_INFO, __LINE__);
            Output::error(tr("Функция ScriptMain должна вернуть объект определенного типа в качестве результата"));
            QCoreApplication::exit(kExitFailure);
        }
        Output::set_handler(nullptr);
    } catch (const std::exception& error) {
        Output::error(to_qstring(error.what()));
        QCoreApplication::exit(kExitFailure);
    }
}

QVariant ScriptRunner::run_script(const QString& script)
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    script_ = script;
    const Outcome outcome = evaluate(nullptr, nullptr);
    if (outcome.has_exception) {
        const QString report = QStringLiteral("\nCatch exception:")
            + QStringLiteral("Exception: %1").arg(outcome.exception_text);
        qDebug("%s: catch exception %s", Q_FUNC_INFO, report.toLocal8Bit().constData());
        throw ScriptFailure(QStringLiteral("Backtrace:\n%1").arg(report));
    }
    return outcome.result_value;
}

} // namespace mko::extAPI

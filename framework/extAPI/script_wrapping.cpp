/*
 * Gives scripts a narrowed view of QObjects by registering a conversion pair with an engine, so
 * pointers that slots return get the same wrapper as the globals published by hand.
 */
#include "framework/extAPI/script_wrapping.h"

#include <QObject>
#include <QScriptEngine>

namespace mko::extAPI {

namespace {

QScriptValue to_script(QScriptEngine* engine, QObject* const& object)
{
    return object ? script_object(*engine, object) : engine->nullValue();
}

void from_script(const QScriptValue& value, QObject*& object)
{
    // A value that wraps no QObject gives null.
    object = value.toQObject();
}

} // namespace

QScriptValue script_object(QScriptEngine& engine, QObject* object)
{
    return engine.newQObject(object, QScriptEngine::QtOwnership, QScriptEngine::ExcludeSuperClassContents);
}

void show_objects_as_script_objects(QScriptEngine& engine)
{
    qScriptRegisterMetaType<QObject*>(&engine, to_script, from_script);
}

} // namespace mko::extAPI

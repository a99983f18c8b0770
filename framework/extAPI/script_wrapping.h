#pragma once
// A script sees only the script objects' own members. QObject's members (deleteLater,
// destroyed, objectName) belong to the program and the engine: deleteLater would delete an
// object the run owns, and destroyed() emitted by a script makes the engine drop what it
// knows of a live object, which ends the program.

#include <QScriptValue>

class QObject;
class QScriptEngine;

namespace mko::extAPI {

// `object` as a script sees it; the engine never deletes it.
QScriptValue script_object(QScriptEngine& engine, QObject* object);

// Every object the engine hands to a script from then on (what a slot or a property gives)
// is shown as script_object shows it.
void show_objects_as_script_objects(QScriptEngine& engine);

} // namespace mko::extAPI

#pragma once
// Nested script runs: the script object "ExtAPI" hands another script text to a fresh
// engine and returns what that script's ScriptMain returned, or raises its error. The
// nested run happens on the GUI thread, inside the calling script's wait.

#include "framework/extAPI/script_runner.h"

#include <QObject>
#include <QScriptable>
#include <QString>
#include <QVariant>

class QScriptEngine;

namespace mko::extAPI {

class ExtAPIInAnotherThreadJS : public QObject, protected QScriptable {
    Q_OBJECT
public:
    ExtAPIInAnotherThreadJS() = default;

signals:
    void run_script_called(const QString& script);

public slots:
    // Queues the text to the collection and keeps the program working until the answer
    // arrives (no time limit); the nested run's messages and errors become a script error.
    QVariant run_script(const QString& script);
    void call_done(const QString& errmsg, const QVariant& res);

private:
    void reset_answer();

    bool done_ = false;
    QString errmsg_;
    QVariant result_;
};

class ScriptObjectCollection : public QObject {
    Q_OBJECT
public:
    explicit ScriptObjectCollection(QObject* parent = nullptr);

    // Makes "ExtAPI" a global of the engine (the engine never deletes it).
    void register_in(QScriptEngine* engine);

signals:
    void call_done(const QString& errmsg, const QVariant& res);

private slots:
    void run_script(const QString& script);

private:
    ExtAPIInAnotherThreadJS ext_api_;
    ScriptRunner runner_;
};

} // namespace mko::extAPI

#pragma once
// Runs the script given on the command line inside the GUI program: evaluates its text,
// calls its entry function ScriptMain with the script arguments, and turns what
// ScriptMain returns into the exit status of the event loop.

#include <QObject>
#include <QString>
#include <QVariant>

#include <list>
#include <string>

#include <stdexcept>

namespace mko::extAPI {

class ScriptObjectCollection;

// The report of a script that raised an exception it did not catch. what() gives it as
// Windows-1251 text, which ends at a NUL; report() gives it whole.
class ScriptFailure : public std::runtime_error {
public:
    explicit ScriptFailure(const QString& report);
    const QString& report() const { return report_; }

private:
    QString report_;
};

class ScriptRunner : public QObject {
    Q_OBJECT
public:
    // `script` is the decoded script text; `args` the script arguments (Windows-1251),
    // in command-line order.
    ScriptRunner(const QString& script, const std::list<std::string>& args, QObject* parent);

public slots:
    // Runs the stored script; called once from the event loop. Ends the loop with 0 for
    // ExitSuccess, with 1 for ExitFailure, an uncaught exception or any other result
    // (both reported through Output), and keeps it running for ContinueExecution.
    // A run without exception gives user-visible errors back to message boxes. A script
    // stopped by the program's end (a termination signal, the main window closed) leaves
    // the status to that end.
    void run();

public:
    // Runs `script` instead of the stored text and returns what ScriptMain returned, the
    // run's own objects in it (however deep) replaced by null. Throws ScriptFailure with
    // the exception report when the script raised one, so it is a plain function, never
    // a slot: no exception may leave a slot. Once the program is to end, nothing is run
    // and nothing is returned.
    QVariant run_script(const QString& script);

private:
    // What one run left behind, taken from the engine while it still existed.
    struct Outcome {
        bool has_exception = false;
        QString exception_text;       // the exception value's string form
        QObject* result_token = nullptr; // ScriptMain's result when it is one of the tokens
        QVariant result_value;        // a nested run's result, without the run's objects
    };

    // A fresh engine with "Devices" and "Runtime" (and `return_value` as
    // "ScriptReturnValue", `nested` as "ExtAPI" when given): evaluates the script text,
    // then ScriptMain. Evaluates nothing more once the program is to end; the outcome is
    // then empty.
    Outcome evaluate(QObject* return_value, ScriptObjectCollection* nested) const;

    QString script_;
    std::list<std::string> args_;
};

} // namespace mko::extAPI

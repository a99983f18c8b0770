#pragma once
// The script-visible object "Runtime": the script's arguments, its console output,
// waiting while the program goes on working, and running other programs.

#include <QObject>
#include <QScriptable>
#include <QStringList>

namespace mko::extAPI {

class RuntimeJS : public QObject, protected QScriptable {
    Q_OBJECT
    Q_PROPERTY(QStringList script_args READ script_args)
public:
    explicit RuntimeJS(const QStringList& script_args, QObject* parent = nullptr);

    QStringList script_args() const { return script_args_; }

public slots:
    // Writes the text as one line of the console output (standard output or the file
    // of "output-to-file"), whatever sink user-visible errors go to.
    void log(const QString& str);
    // Lets the program work (events, timers, devices) for about `ms` milliseconds; at
    // least one pass of the event loop, also for 0 or less.
    void wait(int ms);
    // Runs the command line `app` through the system's command interpreter (/bin/sh -c),
    // each argument appended as one single-quoted word whatever it holds, and waits for
    // its end, the event loop stopped meanwhile. Returns the command's exit status as the
    // interpreter gives it (127 for a command it cannot find, 126 for one it cannot run,
    // 128 + n for one ended by the signal n; -1 when the interpreter itself was ended by a
    // signal); only an interpreter that does not start raises "Не удалось запустить
    // процесс". A termination signal meanwhile ends the command (and whatever it started)
    // and stops the script.
    int execute(const QString& app, const QStringList& args);

private:
    QStringList script_args_;
};

} // namespace mko::extAPI

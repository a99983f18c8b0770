#pragma once
// The script-visible object "Runtime": the script's arguments and its console output.
// Waiting and running other programs join it with the rest of the script objects.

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

private:
    QStringList script_args_;
};

} // namespace mko::extAPI

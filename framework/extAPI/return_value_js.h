#pragma once
// The script-visible object "ScriptReturnValue": it hands the result tokens to a script,
// which returns one of them from ScriptMain.

#include <QObject>

namespace mko::extAPI {

class ReturnValueJS : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* ExitFailure READ exit_failure CONSTANT)
    Q_PROPERTY(QObject* ExitSuccess READ exit_success CONSTANT)
    Q_PROPERTY(QObject* ContinueExecution READ continue_execution CONSTANT)
public:
    explicit ReturnValueJS(QObject* parent = nullptr);

    QObject* exit_failure() const;
    QObject* exit_success() const;
    QObject* continue_execution() const;
};

} // namespace mko::extAPI

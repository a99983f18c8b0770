#pragma once
// The answers a script's ScriptMain gives: end the program with success, end it with
// failure, or keep it running as an ordinary interactive program. Only the identity of
// a token matters; a script reaches them as the properties of "ScriptReturnValue".

#include <QObject>

namespace mko::extAPI {

class ResultJS : public QObject {
    Q_OBJECT
public:
    // The three tokens; each lives from before `main` to process exit.
    static ResultJS* exit_failure();
    static ResultJS* exit_success();
    static ResultJS* continue_execution();

    ResultJS() = default;
};

} // namespace mko::extAPI

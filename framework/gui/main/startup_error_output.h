#pragma once
// Where the start-up failures of a script run go: nobody reads a box there, and the
// caller of an unattended run looks for its errors on standard error.

#include "framework/core/message_handler.h"

// Prints each text as a line on standard error and, when the console lines go to the
// file of "output-to-file", into that file too: the run's own record tells why it ended.
class StartupErrorOutput : public mko::core::IMessageHandler {
public:
    void message(const QString& text) override;
};

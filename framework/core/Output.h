#pragma once
// User-visible errors of the whole program. Every GUI entry point that catches an
// error reports its text with Output::error; the current sink shows it: a critical
// message box normally, a printed line when a script runs. What answers a command the user
// gave by hand (ByHand) is shown in a box even then.

#include "framework/core/console_msg_handler.h"

namespace mko::core {

class Output {
public:
    static Output& instance();

    // Logs "<function>: msg <text>" and hands the text to the current sink.
    // GUI thread only: the default sink shows a message box.
    static void error(const QString& text);

    // The built-in console sink (standard output, or the file of "output-to-file").
    static ConsoleMsgHandler* console();

    // Installs a sink and returns the previous one; null installs the message-box sink.
    // The caller keeps ownership and must restore the previous sink before destroying its own:
    // ScopedHandler does both.
    static IMessageHandler* set_handler(IMessageHandler* handler);

    // Whether errors are shown in message boxes now (the default sink is installed).
    static bool shows_boxes();

    // Installs a sink for as long as it lives, then the previous one again.
    class ScopedHandler {
    public:
        explicit ScopedHandler(IMessageHandler* handler) : previous_(set_handler(handler)) {}
        ~ScopedHandler() { set_handler(previous_); }
        ScopedHandler(const ScopedHandler&) = delete;
        ScopedHandler& operator=(const ScopedHandler&) = delete;

    private:
        IMessageHandler* previous_;
    };

    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

private:
    Output();

    IMessageHandler* msg_handler_;
    ConsoleMsgHandler console_;
};

} // namespace mko::core

/*
 * Reports a failure on standard error, flushed at once, then repeats it through the console
 * handler if that writes elsewhere.
 */
#include "framework/gui/main/startup_error_output.h"

#include "framework/core/Output.h"

#include <cstdio>

void StartupErrorOutput::message(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    mko::core::ConsoleMsgHandler* console = mko::core::Output::console();
    // With the console on stderr the line would appear twice.
    if (console->stream() != stdout && console->stream() != stderr)
        console->print(text);
}

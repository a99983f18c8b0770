#pragma once

#include "framework/core/message_handler.h"

#include <cstdio>

namespace mko::core {

// Prints each message as one line (local 8-bit encoding) on standard output or a file.
// Lines are flushed one by one, so a script's caller sees them as they come and
// nothing is lost when the process ends abnormally. The whole text is printed: a NUL in
// it is shown as the two characters "\0" (a reader of the output would take a NUL byte
// for the end of the text).
class ConsoleMsgHandler : public IMessageHandler {
public:
    ConsoleMsgHandler() = default;
    ~ConsoleMsgHandler() override;
    ConsoleMsgHandler(const ConsoleMsgHandler&) = delete;
    ConsoleMsgHandler& operator=(const ConsoleMsgHandler&) = delete;

    void message(const QString& text) override;
    void print(const QString& text);

    // Writes to the stream from now on and takes it over (standard output and standard
    // error are never closed); null selects standard output. The previous stream is
    // closed unless it is one of the standard ones.
    void set_stream(FILE* stream);
    FILE* stream() const;

    // Empties or creates the file and writes to it from now on. Throws std::runtime_error
    // "Не могу открыть <file>: <system error>" (Windows-1251) when it cannot be opened;
    // the current stream stays then.
    void write_to_file(const QString& file_name);

private:
    void close_own_stream();

    FILE* stream_ = nullptr; // null means standard output
};

} // namespace mko::core

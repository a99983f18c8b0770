#pragma once

#include "framework/core/message_handler.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <functional>

namespace mko::core {

// Prints each message as one line (local 8-bit encoding) on standard output or a file.
// Lines are flushed one by one, so a script's caller sees them as they come and
// nothing is lost when the process ends abnormally. The whole text is printed: a NUL in
// it is shown as the two characters "\0" (a reader of the output would take a NUL byte
// for the end of the text).
//
// A line that cannot be written (a full disk, a pipe whose reader has gone) is told once on
// standard error with its reason, and nothing more is written there: a reader must not
// take output with a gap in it for the whole. The failure action then decides what
// becomes of the run.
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

    // Called once, in the writing thread, on the first line that could not be written.
    // Each call starts afresh: an earlier failure is forgotten and the lines go out again.
    void set_write_failure_action(std::function<void()> action);
    bool write_failed() const { return failed_; }

private:
    void close_own_stream();
    void fail(FILE* stream, int error_number);
    // Says on standard error why the output cannot be written (nothing when it is
    // standard error itself: nothing more can be done then).
    void tell_failure(FILE* stream, int error_number) const;

    FILE* stream_ = nullptr; // null means standard output
    QString file_name_;      // of the file written; empty for standard output and error
    std::atomic<bool> failed_{false};
    std::function<void()> write_failure_action_;
};

} // namespace mko::core

#pragma once
// The debug log: every debug, warning, critical and fatal message of the program
// becomes one line of the log file, whichever thread issues it.

#include <QString>
#include <QtGlobal>

#include <cstdio>

class qLogger {
public:
    // The process's log, opened on first use from log_name() and then installed as Qt's
    // message handler. `main` calls it before anything else. When the log cannot be
    // opened the program runs without one.
    static qLogger& instance();

    // The environment variable TAVRIN_LOG when it is set (used as given, even empty),
    // else "tavrin.log" in the private temporary folder; empty when that folder is unsafe,
    // or when the file system's encoding cannot read the variable's name back as it stands
    // (the program then runs without a log and says why on standard error).
    static QString log_name();

    // "-" writes to standard output; any other name is opened for appending.
    explicit qLogger(const QString& log_name);
    ~qLogger();
    qLogger(const qLogger&) = delete;
    qLogger& operator=(const qLogger&) = delete;

    bool is_open() const { return stream_ != nullptr; }

    // One line with the prefix of the type ("Debug: ", "Warning: ", "Critical: ",
    // "Fatal: "), flushed at once; other types (QtInfoMsg) write nothing.
    void write(QtMsgType type, const char* text);

private:
    void install();

    FILE* stream_ = nullptr;
    bool installed_ = false;
};

// Qt's message handler while the log is open. A fatal message ends the process once its
// line is on disk: failed internal checks arrive here. It is also printed on standard
// error, as the caller of a run that dies (no display to start on) looks there, not in the log.
void log_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

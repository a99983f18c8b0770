#include "framework/core/console_msg_handler.h"

#include "framework/core/base/text.h"
#include "framework/io/regular_file.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <stdexcept>

namespace mko::core {

ConsoleMsgHandler::~ConsoleMsgHandler()
{
    close_own_stream();
}

void ConsoleMsgHandler::message(const QString& text)
{
    print(text);
}

void ConsoleMsgHandler::print(const QString& text)
{
    if (failed_)
        return;
    FILE* out = stream();
    QString shown = text;
    shown.replace(QChar(0), QLatin1String("\\0"));
    const QByteArray line = shown.toLocal8Bit() + '\n';
    // A file's stream keeps the line in its buffer: a full disk shows only at the flush.
    errno = 0;
    const bool written = std::fwrite(line.constData(), 1, size_t(line.size()), out) == size_t(line.size())
                         && std::fflush(out) == 0;
    if (!written)
        fail(out, errno);
}

void ConsoleMsgHandler::set_write_failure_action(std::function<void()> action)
{
    write_failure_action_ = std::move(action);
    failed_ = false;
}

void ConsoleMsgHandler::fail(FILE* stream, int error_number)
{
    if (failed_.exchange(true))
        return; // another thread's line failed first and told it
    tell_failure(stream, error_number);
    if (write_failure_action_)
        write_failure_action_();
}

void ConsoleMsgHandler::tell_failure(FILE* stream, int error_number) const
{
    if (stream == stderr)
        return;
    const QString reason = error_number == EPIPE
                               ? QCoreApplication::translate("Output", "из канала больше никто не читает")
                               : qt_error_string(error_number);
    const QString text = file_name_.isEmpty()
                             ? QCoreApplication::translate("Output", "Ошибка записи в стандартный вывод: %1").arg(reason)
                             : QCoreApplication::translate("Output", "Ошибка записи в файл %1: %2").arg(file_name_, reason);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ConsoleMsgHandler::set_stream(FILE* stream)
{
    if (stream == stream_)
        return;
    close_own_stream();
    stream_ = stream;
    file_name_.clear();
    failed_ = false;
}

FILE* ConsoleMsgHandler::stream() const
{
    return stream_ ? stream_ : stdout;
}

void ConsoleMsgHandler::write_to_file(const QString& file_name)
{
    // Not handed on to programs that a script starts; a pipe nobody reads is refused
    // rather than waited on before the program has started.
    FILE* file = mko::io::open_stream_without_waiting(file_name, false);
    if (!file) {
        const int error_number = errno;
        const QString text = QCoreApplication::translate("Output", "Не могу открыть %1: %2")
                                 .arg(file_name, mko::io::stream_open_failure_reason(file_name, error_number));
        throw std::runtime_error(to_std_string(text));
    }
    set_stream(file);
    file_name_ = file_name;
}

void ConsoleMsgHandler::close_own_stream()
{
    // Every line was flushed as it went: a failure here is told, but the run's status was
    // settled before (the output goes at the very end of the process).
    if (stream_ && stream_ != stdout && stream_ != stderr && std::fclose(stream_) != 0 && !failed_)
        tell_failure(stream_, errno);
    stream_ = nullptr;
}

} // namespace mko::core

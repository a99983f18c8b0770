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
    FILE* out = stream();
    QString shown = text;
    shown.replace(QChar(0), QLatin1String("\\0"));
    const QByteArray line = shown.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), out);
    std::fflush(out);
}

void ConsoleMsgHandler::set_stream(FILE* stream)
{
    if (stream == stream_)
        return;
    close_own_stream();
    stream_ = stream;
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
}

void ConsoleMsgHandler::close_own_stream()
{
    if (stream_ && stream_ != stdout && stream_ != stderr)
        std::fclose(stream_);
    stream_ = nullptr;
}

} // namespace mko::core

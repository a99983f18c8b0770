#include "framework/core/console_msg_handler.h"

#include "framework/core/base/text.h"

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
    // "e": the console file is not handed on to programs that a script starts.
    FILE* file = std::fopen(QFile::encodeName(file_name).constData(), "we");
    if (!file) {
        const int error_number = errno;
        const QString text = QCoreApplication::translate("Output", "Не могу открыть %1: %2")
                                 .arg(file_name, qt_error_string(error_number));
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

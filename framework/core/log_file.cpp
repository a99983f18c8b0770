#include "framework/core/log_file.h"

#include "framework/core/base/file_name_bytes.h"
#include "framework/core/private_temp_dir.h"
#include "framework/io/regular_file.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace {

// The bytes of TAVRIN_LOG when its name would be read as another file's; empty otherwise.
QByteArray undecodable_log_name()
{
    const QByteArray given = qgetenv("TAVRIN_LOG");
    return name_survives_decoding(given) ? QByteArray() : given;
}

} // namespace

qLogger& qLogger::instance()
{
    static qLogger logger(log_name());
    static const bool set_up = [] {
        if (logger.is_open())
            logger.install();
        else if (!undecodable_log_name().isEmpty())
            std::fprintf(stderr, "TAVRIN_LOG: %s\n",
                         undecodable_name_refusal(undecodable_log_name()).toLocal8Bit().constData());
        else
            qDebug("qLogger: could not open file for log");
        return true;
    }();
    Q_UNUSED(set_up);
    return logger;
}

QString qLogger::log_name()
{
    // A name the decoding changes would be another file: then no log rather than another one.
    if (qEnvironmentVariableIsSet("TAVRIN_LOG"))
        return undecodable_log_name().isEmpty() ? QFile::decodeName(qgetenv("TAVRIN_LOG")) : QString();
    const QString folder = mko::core::private_temp_dir();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("tavrin.log"));
}

qLogger::qLogger(const QString& log_name)
{
    if (log_name == QLatin1String("-")) {
        stream_ = stdout;
        return;
    }
    if (log_name.isEmpty())
        return;
    // Appended to from run to run; programs the application starts do not inherit it. A
    // pipe that nobody reads leaves the program without a log instead of waiting for ever.
    stream_ = mko::io::open_stream_without_waiting(log_name, true);
}

qLogger::~qLogger()
{
    // Messages issued after this point (later static destructors) go to Qt's default output.
    if (installed_)
        qInstallMessageHandler(nullptr);
    if (stream_ && stream_ != stdout)
        std::fclose(stream_);
}

void qLogger::install()
{
    qInstallMessageHandler(log_message_handler);
    installed_ = true;
}

void qLogger::write(QtMsgType type, const char* text)
{
    if (!stream_)
        return;
    const char* format = nullptr;
    switch (type) {
    case QtDebugMsg: format = "Debug: %s\n"; break;
    case QtWarningMsg: format = "Warning: %s\n"; break;
    case QtCriticalMsg: format = "Critical: %s\n"; break;
    case QtFatalMsg: format = "Fatal: %s\n"; break;
    default: return;
    }
    // One call per line: the stream's own lock keeps lines of different threads whole.
    std::fprintf(stream_, format, text);
    std::fflush(stream_);
}

void log_message_handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const QByteArray line = text.toLocal8Bit();
    qLogger::instance().write(type, line.constData());
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
        std::abort();
    }
}

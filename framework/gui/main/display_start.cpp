#include "framework/gui/main/display_start.h"

#include "framework/core/log_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageLogContext>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("main", text);
}

bool variable_given(const char* name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

// Qt reads its options with one dash or two, each followed by its value.
bool toolkit_option_given(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const char* option = argv[i];
        if (std::strncmp(option, "--", 2) == 0)
            ++option;
        if (option[0] == '-' && std::strcmp(option + 1, name) == 0)
            return true;
    }
    return false;
}

// The two ways of the README, with the program's own name.
QString ways_without_display(const QString& program)
{
    return translated("Без дисплея запустите программу так:\n"
                      "  QT_QPA_PLATFORM=offscreen %1 …  (окна не рисуются)\n"
                      "  xvfb-run -a %1 …  (виртуальный дисплей)\n")
        .arg(program);
}

QString program_name(const char* argv0)
{
    const QString name = argv0 ? QFileInfo(QFile::decodeName(argv0)).fileName() : QString();
    return name.isEmpty() ? QStringLiteral("tavrin") : name;
}

// The watch in force, and what it learnt of the toolkit's reason so far.
QString watched_program;
QString toolkit_reason;
QtMessageHandler handler_before = nullptr;

void watching_handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        // The platform's own words on what failed ("could not connect to display :5") come
        // before the toolkit's verdict, which only advises reinstalling.
        if (toolkit_reason.isEmpty() && type == QtWarningMsg && context.category
            && std::strncmp(context.category, "qt.qpa", 6) == 0)
            toolkit_reason = text;
        if (handler_before)
            handler_before(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        return;
    }
    qLogger::instance().write(QtFatalMsg, text.toLocal8Bit().constData());
    const QString reason = toolkit_reason.isEmpty() ? text.section(QLatin1Char('\n'), 0, 0) : toolkit_reason;
    tell_failed_display_start(translated("Ошибка инициализации: окна программы не могут быть показаны: %1\n")
                                  .arg(reason.trimmed())
                              + ways_without_display(watched_program));
    // The toolkit is half made: nothing of it may run any more, neither its own teardown
    // nor the abort that would follow this handler.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace

QString missing_display_text(int argc, char** argv)
{
    if (variable_given("DISPLAY") || variable_given("WAYLAND_DISPLAY") || variable_given("QT_QPA_PLATFORM")
        || toolkit_option_given(argc, argv, "platform") || toolkit_option_given(argc, argv, "display"))
        return QString();
    return translated("Ошибка инициализации: нет дисплея для окон программы "
                      "(не заданы DISPLAY, WAYLAND_DISPLAY и QT_QPA_PLATFORM).\n")
        + ways_without_display(program_name(argc > 0 ? argv[0] : nullptr));
}

DisplayStartWatch::DisplayStartWatch(const char* program)
{
    watched_program = program_name(program);
    toolkit_reason.clear();
    handler_before = qInstallMessageHandler(watching_handler);
}

DisplayStartWatch::~DisplayStartWatch()
{
    qInstallMessageHandler(handler_before);
    handler_before = nullptr;
}

void tell_failed_display_start(const QString& text)
{
    // Straight into the log: said from inside a message handler too, where a message of
    // its own would not reach the log.
    qLogger::instance().write(QtWarningMsg, ("main: " + text).toLocal8Bit().constData());
    std::fprintf(stderr, "%s", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

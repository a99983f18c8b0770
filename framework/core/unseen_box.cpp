/*
 * Tells from the Qt platform name whether a message box can be seen, and if not sends its title
 * and text to the debug log and standard error.
 */
#include "framework/core/unseen_box.h"

#include <QGuiApplication>
#include <QString>

#include <cstdio>

namespace mko::core {

bool boxes_are_seen()
{
    const QString platform = QGuiApplication::platformName();
    // Any other platform name, an empty one too, counts as seen.
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void print_unseen_box(const QString& title, const QString& text)
{
    qDebug("print_unseen_box: %s: %s", qUtf8Printable(title), qUtf8Printable(text));
    const QByteArray line = (title + QStringLiteral(": ") + text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

bool printed_where_unseen(const QString& title, const QString& text)
{
    if (boxes_are_seen())
        return false;
    print_unseen_box(title, text);
    return true;
}

} // namespace mko::core

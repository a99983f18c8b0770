/*
 * Puts configuration descriptions into words for the lists and dialogs. The date and name helpers
 * are shared, so a configuration's save time and name look alike wherever they are used.
 */
#include "framework/gui/dialogs/config_texts.h"

#include "framework/core/base/text.h"

#include <QCoreApplication>
#include <QDateTime>

namespace mko::gui {

namespace {

constexpr uint16_t kRtMode = 2;
constexpr int32_t kLastTerminalAddress = 31;

QString tr(const char* text)
{
    // Free functions have no tr() of their own; the context given here is the one under which a
    // translation file must list these texts.
    return QCoreApplication::translate("SelectConfigDialog", text);
}

} // namespace

QString saved_time_text(uint32_t seconds_since_1970)
{
    // The result depends on the computer's time zone: 0 reads "01-01-1970 03:00:00" at UTC+3.
    return QDateTime::fromSecsSinceEpoch(qint64(seconds_since_1970), Qt::LocalTime)
        .toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
}

QString quoted_name(const std::string& name)
{
    if (name.empty())
        return QString();
    return QLatin1Char('"') + to_qstring(name) + QLatin1Char('"');
}

QString config_item_text(uint16_t mode_flag, const mko::DevConfigDesc& description)
{
    const QString mode_text = to_qstring(mode_flags_to_text(mode_flag));
    // The blank after the name belongs to the name, so a nameless entry has no double blank.
    QString name = quoted_name(description.name);
    if (!name.isEmpty())
        name += QLatin1Char(' ');
    const QString date = saved_time_text(description.lastSaved);
    const QString device = to_qstring(description.confId.devId);
    // An address outside 0..31 is left out of the text instead of being shown.
    const bool terminal_known = description.rt >= 0 && description.rt <= kLastTerminalAddress;
    // With mode text M, terminal 5, name abc and device D this gives: M 5 "abc" DATE на D; without
    // a name: M 5 DATE на D. All arguments go into one arg() call, so a "%1" in the user's name is
    // not taken for a place to fill.
    if (mode_flag == kRtMode && terminal_known)
        return tr("%1 %2 %3%4 на %5").arg(mode_text, QString::number(description.rt), name, date, device);
    return tr("%1 %2%3 на %4").arg(mode_text, name, date, device);
}

QString new_config_item_text(uint16_t mode_flag)
{
    return tr("новая конфигурация %1 (стандартные настройки)").arg(to_qstring(mode_flags_to_text(mode_flag)));
}

} // namespace mko::gui

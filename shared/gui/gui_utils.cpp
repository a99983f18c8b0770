/*
 * Gives windows their shared small jobs: measuring how much of a text fits, copying palette
 * brushes, padding numbers, placing pop-ups and reporting critical errors. The functions keep no
 * state between calls. The three error functions form a chain: the std::string form passes to the
 * 8-bit one, which translates the text and passes it to the one that opens the box.
 */
#include "shared/gui/gui_utils.h"

#include "framework/core/base/app_paths.h"
#include "framework/core/base/text.h"
#include "framework/core/critical_box.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QWidget>

std::string::size_type fitting_prefix_length(const QFontMetrics& metrics, const std::string& text, int width)
{
    if (text.empty())
        return std::string::npos;
    if (width < 1)
        return 0;
    const auto width_of = [&](std::string::size_type length) {
        return metrics.boundingRect(to_qstring(text.substr(0, length))).width();
    };
    if (width_of(text.size()) <= width)
        return std::string::npos;
    // The widths grow with the length: bisect for the last length that still fits.
    std::string::size_type low = 0;
    std::string::size_type high = text.size();
    // low always fits (0 counts as fitting) and high never does, so the loop ends with the two
    // adjacent. With 10 characters of which 6 fit, low/high go 0/10, 5/10, 5/7, 6/7 and the result
    // is 6.
    while (high - low != 1) {
        const std::string::size_type middle = low + (high - low) / 2;
        if (width_of(middle) > width)
            high = middle;
        else
            low = middle;
    }
    return low;
}

void copy_palette_brush(QWidget* widget, QPalette::ColorGroup group, QPalette::ColorRole from,
                        QPalette::ColorRole to)
{
    QPalette palette = widget->palette();
    // A copy, since setBrush below may replace the very entry it was read from.
    const QBrush brush = palette.brush(group, from);
    for (QPalette::ColorGroup target : {QPalette::Active, QPalette::Disabled, QPalette::Inactive})
        palette.setBrush(target, to, brush);
    widget->setPalette(palette);
}

void set_two_digit_text(QLineEdit* edit, int number)
{
    edit->setText(QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')));
}

QPoint popup_point_below(const QWidget* widget)
{
    return widget->mapToGlobal(QPoint(0, widget->height()));
}

void show_critical(QWidget* parent, const QString& text)
{
    mko::core::show_critical_box(parent, to_qstring(app_display_name()), text);
}

void show_critical_tr(QWidget* parent, const char* text)
{
    // Translations are keyed by the Unicode text; without one the text itself comes back.
    const QByteArray key = to_qstring(text).toUtf8();
    show_critical(parent, QCoreApplication::translate("QObject", key.constData()));
}

void show_critical_std(QWidget* parent, const std::string& text)
{
    // c_str() ends the message at the first NUL in the text, if there is one.
    show_critical_tr(parent, text.c_str());
}

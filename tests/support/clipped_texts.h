#pragma once
// Texts a window shows only in part: labels and buttons narrower or lower than their own
// text needs under the fonts of this system. Laid out forms have none.

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace fixture {

inline QStringList clipped_texts(const QWidget& window)
{
    QStringList clipped;
    const auto check = [&](const QWidget* widget, const QString& text) {
        if (!widget->isVisible() || text.isEmpty())
            return;
        const QSize needed = widget->sizeHint();
        if (widget->width() < needed.width() || widget->height() < needed.height())
            clipped << QStringLiteral("%1 \"%2\": %3x%4 < %5x%6")
                           .arg(widget->objectName(), text)
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(needed.width())
                           .arg(needed.height());
    };
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!label->wordWrap())
            check(label, label->text());
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        check(button, button->text());
    return clipped;
}

} // namespace fixture

#pragma once
// Texts a window shows only in part: labels and buttons narrower or lower than their own
// text needs under the fonts of this system. Laid out forms have none.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <cstdio>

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

// Shows the widget, saves it as <folder>/<name>.png and prints the texts it cuts off.
inline void save_picture(QWidget& widget, const QString& folder, const QString& name)
{
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    for (const QString& clipped : clipped_texts(widget))
        std::printf("%s: clipped %s\n", qPrintable(name), qPrintable(clipped));
}

} // namespace fixture

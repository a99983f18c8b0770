#pragma once
// Small helpers the windows share: text fitting, palette and number-text helpers, where a
// pop-up opens, and the program's critical message box.

#include <QPalette>
#include <QPoint>

#include <string>

class QFontMetrics;
class QLineEdit;
class QWidget;

// The longest prefix of `text` (Windows-1251) that fits `width` pixels; npos when the
// whole text fits or the text is empty, 0 for a width below 1.
std::string::size_type fitting_prefix_length(const QFontMetrics& metrics, const std::string& text, int width);

// Copies the brush of (group, from) into role `to` of the Active, Disabled and Inactive groups.
void copy_palette_brush(QWidget* widget, QPalette::ColorGroup group, QPalette::ColorRole from,
                        QPalette::ColorRole to);

// "07", "12", "123".
void set_two_digit_text(QLineEdit* edit, int number);

// The global position of the widget's bottom-left corner: where a pop-up under it opens.
QPoint popup_point_below(const QWidget* widget);

// A critical box titled with the application's display name, one OK button.
void show_critical(QWidget* parent, const QString& text);
// The same for an 8-bit (Windows-1251) text that passes through translation.
void show_critical_tr(QWidget* parent, const char* text);
void show_critical_std(QWidget* parent, const std::string& text);

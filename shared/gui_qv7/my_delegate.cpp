/*
 * Supplies a line edit whose input mask admits only hexadecimal digits and shows an underscore in
 * each empty place.
 */
#include "shared/gui_qv7/my_delegate.h"

#include <QLineEdit>

myDelegate::myDelegate(QObject* parent) : QItemDelegate(parent) {}

QWidget* myDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setInputMask(QStringLiteral("HHHH;_"));
    QPalette colours = editor->palette();
    colours.setColor(QPalette::Text, Qt::red);
    editor->setPalette(colours);
    return editor;
}

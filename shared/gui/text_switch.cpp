/*
 * Draws one string of a list and moves to the next on a completed left click or on Space. Both
 * inputs end in advance(), which alone emits switched(); setItems() and setIndex() change the
 * index silently. Index changes pass through wrapped(), so painting can index a filled list
 * directly. The size hint covers the whole list, so stepping does not resize the widget.
 */
#include "shared/gui/text_switch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// The index modulo the count; an empty list has only index 0 (nothing to show).
int wrapped(int index, int count)
{
    if (count == 0)
        return 0;
    // The remainder takes the sign of the index: with four items, -1 gives -1 and becomes 3, while
    // 5 gives 1.
    const int rest = index % count;
    return rest < 0 ? rest + count : rest;
}

} // namespace

TextSwitch::TextSwitch(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab and the wheel do not bring focus here; mousePressEvent() sets it explicitly, and Space
    // works from then on.
    setFocusPolicy(Qt::NoFocus);
    setForegroundRole(QPalette::Text);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    updateHint();
}

void TextSwitch::setItems(const QStringList& items)
{
    items_ = items;
    index_ = wrapped(index_, items_.size());
    updateHint();
    update();
}

void TextSwitch::setIndex(int index)
{
    index_ = wrapped(index, items_.size());
    update();
}

void TextSwitch::advance()
{
    if (items_.isEmpty())
        return;
    index_ = wrapped(index_ + 1, items_.size());
    update();
    emit switched(index_);
}

void TextSwitch::updateHint()
{
    // The rectangles are relative to the text's baseline, so their union holds the greatest rise
    // and the greatest drop even when different items supply them.
    QRect box;
    for (const QString& item : items_)
        box = box.united(fontMetrics().boundingRect(item));
    hint_ = box.size() + QSize(4, 4);
    updateGeometry();
}

QSize TextSwitch::sizeHint() const
{
    return hint_;
}

void TextSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!items_.isEmpty())
        painter.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, items_.at(index_));
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TextSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    pressed_ = true;
    // Without its filled background the widget looks pressed until the release.
    setAutoFillBackground(false);
    setFocus(Qt::MouseFocusReason);
    update();
}

void TextSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    setAutoFillBackground(true);
    // Letting go outside the widget cancels the click, but the normal background still returns.
    if (rect().contains(event->pos()))
        advance();
    update();
}

void TextSwitch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)
        advance();
    else
        QWidget::keyPressEvent(event);
}

void TextSwitch::changeEvent(QEvent* event)
{
    // The stored hint was measured with the old font.
    if (event->type() == QEvent::FontChange)
        updateHint();
    QWidget::changeEvent(event);
}

/*
 * Lets the user pick a number by click, drag or keys from a grid of labels. The labels leave mouse
 * presses to the panel, which finds the visible item under the point, highlights it, stores its
 * number and emits valueSelected. Releasing over an item or pressing Enter emits
 * selectingFinished; Escape or loss of focus emits selectingCanceled. The value doubles as an
 * index into the item list, so the items are created first, then the range is limited, and then
 * the value is clamped into it.
 */
#include "shared/gui/num_select_panel.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

// ---- NumSelectAbstractPanel

NumSelectAbstractPanel::NumSelectAbstractPanel(int value, QWidget* parent) : QWidget(parent), value_(value)
{
    setFocusPolicy(Qt::ClickFocus);
}

NumSelectItem* NumSelectAbstractPanel::itemAt(const QPoint& pos) const
{
    for (NumSelectItem* item : findChildren<NumSelectItem*>(QString(), Qt::FindDirectChildrenOnly))
        if (item->isVisible() && item->geometry().contains(pos))
            return item;
    return nullptr;
}

// value_ is set before the signal, so a slot that reads value() sees the new number. The frame is
// widened by hand because enterEvent can't be relied on while a drag holds the mouse.
void NumSelectAbstractPanel::pick(NumSelectItem* item)
{
    item->makeCurrent();
    value_ = item->number();
    item->setLineWidth(2);
    emit valueSelected(value_);
}

// A press that hits no visible item gives up the focus, and focusOutEvent then reports the
// cancellation.
void NumSelectAbstractPanel::mousePressEvent(QMouseEvent* event)
{
    if (NumSelectItem* item = itemAt(event->pos()))
        pick(item);
    else
        clearFocus();
}

void NumSelectAbstractPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton)
        return;
    if (NumSelectItem* item = itemAt(event->pos()))
        pick(item);
}

// Releasing off the items emits nothing: the last picked value stays and the selection remains
// open.
void NumSelectAbstractPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (itemAt(event->pos()))
        emit selectingFinished();
}

void NumSelectAbstractPanel::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    emit selectingCanceled();
}

// ---- Num5BitSelectPanel

Num5BitSelectPanel::Num5BitSelectPanel(int value, int min, int max, QWidget* parent)
    : NumSelectAbstractPanel(value, parent), minValue_(min), maxValue_(max)
{
    createItems();
}

void Num5BitSelectPanel::createItems()
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // Four items per row: 13 lands in row 3, column 1, and 32 stands alone in row 8. Appending in
    // order makes the index equal the number, as makeValueCurrent requires.
    for (int n = 0; n <= 32; ++n) {
        auto* item = new NumSelectItem(n, this);
        items_.append(item);
        grid->addWidget(item, n / 4, n % 4);
    }
    setWindowFlags(windowFlags() | Qt::SubWindow);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    applyRange();
}

void Num5BitSelectPanel::showItemsInRange()
{
    for (NumSelectItem* item : qAsConst(items_))
        item->setVisible(item->number() >= minValue_ && item->number() <= maxValue_);
}

void Num5BitSelectPanel::makeValueCurrent()
{
    items_.at(value_)->makeCurrent();
}

// Reversed bounds are swapped: setRange(20, 5) gives 5..20, and a value of 25 then becomes 20.
void Num5BitSelectPanel::applyRange()
{
    if (maxValue_ < minValue_)
        std::swap(minValue_, maxValue_);
    minValue_ = std::max(minValue_, 0);
    maxValue_ = std::min(maxValue_, 32);
    showItemsInRange();
    value_ = std::clamp(value_, minValue_, maxValue_);
    makeValueCurrent();
}

// Wrapping jumps to the opposite bound and drops the excess: in 0..31 both 32 and 40 become 0.
void Num5BitSelectPanel::setValue(int value)
{
    if (value < minValue_)
        value_ = wrapping_ ? maxValue_ : minValue_;
    else if (value > maxValue_)
        value_ = wrapping_ ? minValue_ : maxValue_;
    else
        value_ = value;
    makeValueCurrent();
}

void Num5BitSelectPanel::setRange(int min, int max)
{
    minValue_ = min;
    maxValue_ = max;
    applyRange();
}

// A minimum above the maximum is limited, not swapped: with a maximum of 10, setMinValue(15)
// stores 10.
void Num5BitSelectPanel::setMinValue(int min)
{
    minValue_ = std::clamp(min, 0, maxValue_);
    showItemsInRange();
    if (value_ < minValue_) {
        value_ = minValue_;
        makeValueCurrent();
    }
}

void Num5BitSelectPanel::setMaxValue(int max)
{
    maxValue_ = std::clamp(max, minValue_, 32);
    showItemsInRange();
    if (value_ > maxValue_) {
        value_ = maxValue_;
        makeValueCurrent();
    }
}

void Num5BitSelectPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    int target = value_;
    switch (event->key()) {
    case Qt::Key_Escape:
        emit selectingCanceled();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit selectingFinished();
        return;
    case Qt::Key_Left:
        target = value_ - 1;
        break;
    case Qt::Key_Right:
        target = value_ + 1;
        break;
    case Qt::Key_Up:
        target = value_ - 4;
        if (target < minValue_) {
            if (!wrapping_)
                return;
            // In 0..31 with value 2, target is -2 and 31 - 33 % 4 gives 30, again column 2.
            target = maxValue_ - ((maxValue_ - target) % 4); // the last of the same column
            if (target < minValue_)
                return;
        }
        break;
    case Qt::Key_Down:
        target = value_ + 4;
        if (target > maxValue_) {
            if (!wrapping_)
                return;
            // In 0..31 with value 30, target is 34 and 0 + 34 % 4 gives 2.
            target = minValue_ + ((target - minValue_) % 4); // the first of the same column
            if (target > maxValue_)
                return;
        }
        break;
    default:
        event->ignore();
        return;
    }
    setValue(target);
    // Also emitted when the value stayed the same, as for Right at the maximum without wrapping.
    emit valueSelected(value_);
}

// ---- NumSelectItem

NumSelectItem::NumSelectItem(int number, NumSelectAbstractPanel* panel)
    : QLabel(QString::number(number), panel), panel_(panel), number_(number)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    // Without this the background role, and with it the highlight, would not be painted.
    setAutoFillBackground(true);
    setForegroundRole(QPalette::Text);
    setBackgroundRole(QPalette::Base);
    // An item that took the focus would take it from the panel, which reports that as a
    // cancellation.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
    setAcceptDrops(false);
    setWindowFlags(windowFlags() | Qt::SubWindow);
}

QSize NumSelectItem::minimumSizeHint() const
{
    return QLabel::minimumSizeHint() + QSize(12, 4);
}

// Leaves the panel's value_ to the caller. The previous item's frame is thinned here because its
// leaveEvent may not arrive during a drag.
void NumSelectItem::makeCurrent()
{
    NumSelectItem* previous = panel_->current_;
    if (previous && previous != this) {
        previous->setForegroundRole(QPalette::Text);
        previous->setBackgroundRole(QPalette::Base);
        previous->setLineWidth(1);
        previous->update();
    }
    panel_->current_ = this;
    setForegroundRole(QPalette::HighlightedText);
    setBackgroundRole(QPalette::Highlight);
}

void NumSelectItem::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    makeCurrent();
}

void NumSelectItem::enterEvent(QEvent* event)
{
    QLabel::enterEvent(event);
    setLineWidth(2);
}

void NumSelectItem::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    setLineWidth(1);
}

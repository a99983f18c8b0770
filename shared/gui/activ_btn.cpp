/*
 * Paints one activity indicator from two classes, one for the centre square and one for the rim
 * around it, and turns mouse presses into signals. The setters store a value and request a repaint
 * when it differs; the drawing follows in paintEvent(), which reads the stored fields. Being
 * checked is visible just on a framed button, through the frame's colour.
 */
#include "shared/gui/activ_btn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

constexpr int kSide = 20;
constexpr int kFrame = 2;   // width of the selection frame
constexpr int kInset = 4;   // rim width around the centre square
constexpr int kCorner = 8;  // legs of the corner mark

QColor base_colour(ActivityClasses activity)
{
    switch (activity) {
    case acIdle:
        return Qt::gray;
    case acInvalid:
        return Qt::red;
    case acNoAnswer:
        return Qt::yellow;
    // These three share green; the corner mark tells busy and status flags from plain valid
    // traffic.
    case acValid:
    case acBusy:
    case acStatusFlags:
        return Qt::green;
    default:
        return Qt::black; // not a class that can be shown
    }
}

bool has_corner_mark(ActivityClasses activity)
{
    return activity == acBusy || activity == acStatusFlags;
}

QColor corner_colour(ActivityClasses activity)
{
    return activity == acBusy ? Qt::yellow : Qt::red;
}

// The triangle in the bottom-right corner of (x, y, w, h) that marks busy or status flags.
void fill_corner_mark(QPainter& painter, const QRect& r, const QColor& colour)
{
    // Computed by hand because QRect::right() is one less than x + width: 19 rather than 20 for a
    // width of 20 from 0.
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    const QPolygon mark({QPoint(right - kCorner, bottom), QPoint(right, bottom), QPoint(right, bottom - kCorner)});
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    painter.drawPolygon(mark);
    painter.restore();
}

} // namespace

ActivityButton::ActivityButton(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

QSize ActivityButton::sizeHint() const
{
    return minimumSizeHint();
}

QSize ActivityButton::minimumSizeHint() const
{
    return QSize(kSide, kSide);
}

bool ActivityButton::setChecked(bool checked)
{
    if (checked_ == checked)
        return false;
    checked_ = checked;
    update();
    return true;
}

bool ActivityButton::setFramed(bool framed)
{
    if (framed_ == framed)
        return false;
    framed_ = framed;
    update();
    return true;
}

void ActivityButton::setActivityClassCenter(ActivityClasses activity)
{
    // The statistic repeats an unchanged class while traffic goes on, so this test saves needless
    // repaints.
    if (center_ == activity)
        return;
    center_ = activity;
    update();
}

void ActivityButton::setActivityClassRim(ActivityClasses activity)
{
    if (rim_ == activity)
        return;
    rim_ = activity;
    update();
}

void ActivityButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect r = rect();
    int side = qMin(r.width(), r.height());
    if (framed_) {
        painter.fillRect(r, checked_ ? Qt::black : Qt::white);
        // A framed button of 20 pixels leaves 20 - 2 * 2 = 16 for the drawing, which then starts
        // at (2, 2).
        side -= 2 * kFrame;
        r.setTopLeft(QPoint(kFrame, kFrame));
    }
    r.setSize(QSize(side, side));

    // One acOff is enough to cross out the whole button. This has to precede the colouring, where
    // acOff would come out black.
    if (center_ == acOff || rim_ == acOff) {
        // No statistics: a grey square crossed out.
        painter.fillRect(r, Qt::gray);
        painter.setPen(QPen(QBrush(Qt::black), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(r.x(), r.y(), r.x() + r.width() - 1, r.y() + r.height() - 1);
        painter.drawLine(r.x(), r.y() + r.height() - 1, r.x() + r.width() - 1, r.y());
        return;
    }

    painter.fillRect(r, base_colour(rim_));
    const QRect inner(r.x() + kInset, r.y() + kInset, r.width() - 2 * kInset, r.height() - 2 * kInset);
    painter.fillRect(inner, base_colour(center_));
    if (has_corner_mark(center_))
        fill_corner_mark(painter, inner, corner_colour(center_));
    // The rim is 4 wide and the mark's legs are 8, so the mark's slanted edge just meets the
    // corner of the centre square. Wider legs would cover part of the centre's own mark.
    if (has_corner_mark(rim_))
        fill_corner_mark(painter, r, corner_colour(rim_));
}

void ActivityButton::mousePressEvent(QMouseEvent* event)
{
    switch (event->button()) {
    case Qt::RightButton:
        emit popupMenu(event->globalPos());
        event->accept();
        break;
    case Qt::LeftButton:
        // Set before the signals, so that a slot already finds the button checked and a
        // setChecked(true) from there returns false.
        checked_ = true;
        emit click();
        emit checked();
        update();
        event->accept();
        break;
    default:
        QWidget::mousePressEvent(event);
        break;
    }
}

void ActivityButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt delivers the first press of a double click as an ordinary press, so click() and
        // checked() have gone out before this signal.
        emit doubleClick();
        event->accept();
    } else {
        QWidget::mousePressEvent(event);
    }
}

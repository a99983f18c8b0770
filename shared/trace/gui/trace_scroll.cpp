/*
 * Turns presses on a column of six tool buttons into plain signals, which the trace view connects
 * to its scrolling slots. Page, home and end buttons signal once per press; a line button signals
 * at once and then again from a timer until it comes up, with the timer id and the held button
 * kept as one pair of state. Actions given by code press the same buttons, so they take the same
 * path as the mouse, and a disabled button ignores them.
 */
#include "shared/trace/gui/trace_scroll.h"

#include <QBoxLayout>
#include <QTimerEvent>
#include <QToolButton>

namespace {

const int kRepeatMs = 200;
// Must stay below kRepeatMs: an animated press of a line button is released after 100 ms, before
// the first repeat at 200 ms, and so gives a single step.
const int kPressAnimationMs = 100;

QToolButton* make_button(QWidget* parent, const QString& tip, const QString& icon, int extraHeight)
{
    auto* button = new QToolButton(parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    button->setIcon(QIcon(icon));
    if (extraHeight > 0)
        button->setFixedHeight(button->sizeHint().height() + extraHeight);
    return button;
}

// A button centred in a box of its own.
QLayout* make_scroll_button(QToolButton* button)
{
    auto* box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(button, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

MTTraceScroll::MTTraceScroll(QWidget* parent) : QFrame(parent)
{
    home_ = make_button(this, tr("В самое начало трассы"), QStringLiteral(":/icons/trace_totop.png"), 15);
    pageUp_ = make_button(this, tr("Прокрутить на страницу вверх"), QStringLiteral(":/icons/trace_pageup.png"), 10);
    lineUp_ = make_button(this, tr("Прокрутить на строчку вверх"), QStringLiteral(":/icons/trace_up.png"), 0);
    lineDown_ = make_button(this, tr("Прокрутить на строчку вниз"), QStringLiteral(":/icons/trace_down.png"), 0);
    pageDown_ =
        make_button(this, tr("Прокрутить на страницу вниз"), QStringLiteral(":/icons/trace_pagedown.png"), 10);
    end_ = make_button(this, tr("В самый конец трассы"), QStringLiteral(":/icons/trace_tobottom.png"), 15);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(make_scroll_button(home_));
    column->addStretch(1);
    column->addLayout(make_scroll_button(pageUp_));
    column->addStretch(1);
    column->addWidget(lineUp_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(lineDown_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addLayout(make_scroll_button(pageDown_));
    column->addStretch(1);
    column->addLayout(make_scroll_button(end_));

    connect(home_, &QToolButton::pressed, this, &MTTraceScroll::homePressed);
    connect(end_, &QToolButton::pressed, this, &MTTraceScroll::endPressed);
    connect(pageUp_, &QToolButton::pressed, this, &MTTraceScroll::pageStepPressed);
    connect(pageDown_, &QToolButton::pressed, this, &MTTraceScroll::pageStepPressed);
    connect(lineUp_, &QToolButton::pressed, this, &MTTraceScroll::stepPressed);
    connect(lineDown_, &QToolButton::pressed, this, &MTTraceScroll::stepPressed);
    connect(lineUp_, &QToolButton::released, this, &MTTraceScroll::stepReleased);
    connect(lineDown_, &QToolButton::released, this, &MTTraceScroll::stepReleased);
    // TraceView reads this width to size its own column and keeps it when it places the widget.
    resize(sizeHint());
}

void MTTraceScroll::triggerAction(int code)
{
    QToolButton* button = nullptr;
    switch (code) {
    case kDown: button = lineDown_; break;
    case kUp: button = lineUp_; break;
    case kPageDown: button = pageDown_; break;
    case kPageUp: button = pageUp_; break;
    case kHome: button = home_; break;
    case kEnd: button = end_; break;
    // An unknown code has to leave here, as the button pointer is still null.
    default: qDebug("MTTraceScroll::triggerAction: unsupported action"); return;
    }
    button->animateClick(kPressAnimationMs);
}

void MTTraceScroll::setUpButtonsEnabled(bool on)
{
    lineUp_->setEnabled(on);
    pageUp_->setEnabled(on);
    home_->setEnabled(on);
}

void MTTraceScroll::setDownButtonsEnabled(bool on)
{
    lineDown_->setEnabled(on);
    pageDown_->setEnabled(on);
    end_->setEnabled(on);
}

void MTTraceScroll::pageStepPressed()
{
    if (sender() == pageUp_)
        emit pageUp();
    else
        emit pageDown();
}

void MTTraceScroll::emitStep(QToolButton* button)
{
    if (button == lineUp_)
        emit up();
    else
        emit down();
}

void MTTraceScroll::stepPressed()
{
    // Null when the slot is called directly and not by a button's signal.
    auto* button = qobject_cast<QToolButton*>(sender());
    if (!button)
        return;
    // The other line button may still be repeating; its timer has to go before repeatTimer_ is
    // overwritten, or it would keep ticking with its id lost.
    stopRepeat();
    repeating_ = button;
    // The step can make the receiver disable this button, for instance on reaching the top. The
    // release can then arrive inside this call and clear repeating_, and the timer started below
    // ends at its first tick.
    emitStep(button);
    repeatTimer_ = startTimer(kRepeatMs, Qt::PreciseTimer);
}

void MTTraceScroll::stepReleased()
{
    stopRepeat();
}

void MTTraceScroll::homePressed()
{
    emit home();
}

void MTTraceScroll::endPressed()
{
    emit end();
}

void MTTraceScroll::stopRepeat()
{
    if (repeatTimer_ != 0)
        killTimer(repeatTimer_);
    repeatTimer_ = 0;
    repeating_ = nullptr;
}

void MTTraceScroll::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != repeatTimer_) {
        QFrame::timerEvent(event);
        return;
    }
    if (repeating_ && repeating_->isDown())
        emitStep(repeating_);
    else
        stopRepeat();
}

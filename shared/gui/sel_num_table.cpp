/*
 * Shows a grid of numbered check buttons and reports clicks by number. A click first passes
 * through the button's nextCheckState, which applies the one-click or two-click rule; the table
 * then resets the click counters of the other buttons and emits selected, followed by clicked.
 * States set from code bypass this path and emit neither signal.
 */
#include "shared/gui/sel_num_table.h"

#include <QGridLayout>

SelNumBtn::SelNumBtn(QWidget* parent, int number, CheckedStrategy strategy)
    : QPushButton(QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')), parent),
      number_(number),
      strategy_(strategy)
{
    setAutoFillBackground(true);
    setFlat(true);
    setCheckable(true);
}

void SelNumBtn::nextCheckState()
{
    if (strategy_ == enSetCheckedOneClick) {
        setChecked(!isChecked());
        return;
    }
    if (!isChecked()) {
        clicks_ = 1;
        setChecked(true);
        return;
    }
    // Just checked by the user: this click unchecks. Checked otherwise: the first click only
    // counts, the second unchecks.
    if (clicks_ == 1)
        setChecked(false);
    // A button checked from code with clicks_ at 0 stays checked on the first click, which makes
    // clicks_ 1; the second click unchecks it and returns clicks_ to 0. Both clicks are reported,
    // the first with checked still true.
    clicks_ = (clicks_ + 1) % 2;
}

SelNumTable::SelNumTable(QWidget* parent) : QFrame(parent), group_(this)
{
    // Lets several numbers be checked at the same time.
    group_.setExclusive(false);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(2);
    for (int i = 0; i < count(); ++i) {
        auto* button = new SelNumBtn(this, i, SelNumBtn::enSetCheckedOneClick);
        // The group id equals the number, so button(i) finds number i.
        group_.addButton(button, i);
        grid->addWidget(button, i / 4, i % 4, Qt::AlignJustify);
        connect(button, &SelNumBtn::clicked, this, QOverload<bool>::of(&SelNumTable::clicked));
    }
    button(0)->setFocus(Qt::OtherFocusReason);
    setLayout(grid);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The cast holds because only SelNumBtn objects join the group; an id outside it gives null.
SelNumBtn* SelNumTable::button(int id) const
{
    return static_cast<SelNumBtn*>(group_.button(id));
}

void SelNumTable::setCheckedStates(const bool states[32])
{
    for (int i = 0; i < count(); ++i)
        button(i)->setChecked(states[i]);
}

void SelNumTable::checkedStates(bool states[32]) const
{
    for (int i = 0; i < count(); ++i)
        states[i] = button(i)->isChecked();
}

void SelNumTable::setButtonFocus(int id)
{
    if (SelNumBtn* target = button(id))
        target->setFocus(Qt::OtherFocusReason);
}

void SelNumTable::setButtonColor(int id, const QColor& colour)
{
    SelNumBtn* target = button(id);
    if (!target)
        return;
    QPalette palette = target->palette();
    palette.setColor(target->backgroundRole(), colour);
    target->setPalette(palette);
}

void SelNumTable::setCheckedStrategy(SelNumBtn::CheckedStrategy strategy)
{
    for (int i = 0; i < count(); ++i)
        button(i)->setStrategy(strategy);
}

SelNumBtn::CheckedStrategy SelNumTable::checkedStrategy() const
{
    return button(0)->strategy();
}

// Listeners rely on selected coming first: they switch to the number before they handle its new
// state.
void SelNumTable::report(SelNumBtn* source, bool checked)
{
    if (!source)
        return;
    for (int i = 0; i < count(); ++i)
        if (button(i) != source)
            button(i)->resetClicks();
    emit selected(source->number());
    emit clicked(source->number(), checked);
}

void SelNumTable::clicked(bool checked)
{
    report(qobject_cast<SelNumBtn*>(sender()), checked);
}

// Called directly, outside a signal, sender() is null and report does nothing.
void SelNumTable::clicked()
{
    report(qobject_cast<SelNumBtn*>(sender()), false);
}

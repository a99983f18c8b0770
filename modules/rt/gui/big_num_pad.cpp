/*
 * Shows a frameless pad of numbered check buttons that edits an array of flags owned by the
 * caller. restore() keeps the pointer, loads the buttons and shows the pad; the array is written
 * only in apply(), so cancelling or closing leaves it as it was. The array must therefore stay
 * alive until the pad is done with it.
 */
#include "modules/rt/gui/big_num_pad.h"

#include "modules/rt/gui/mini_button.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kButtonSize = 20;
constexpr int kBarHeight = 15;
} // namespace

BigNumPad::BigNumPad(int count, int columns, QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Допустимое количество слов"));

    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    // A button group is exclusive by default, which would allow only one number to be checked.
    group_->setExclusive(false);
    // Keeps the division and remainder below from dividing by zero.
    columns = qMax(1, columns);
    for (int i = 0; i < count; ++i) {
        auto* button = new miniButton(i + 1, kButtonSize, miniButton::kDisabled, miniButton::kNoBusyLook);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        group_->addButton(button, i);
        // toggled also fires on setChecked(), so restore() updates the look too.
        connect(button, &QPushButton::toggled, button, &miniButton::setSEnabled);
        // With 8 columns, i = 9 (number 10) lands in row 1, column 1.
        grid->addWidget(button, i / columns, i % columns);
    }
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::Panel | QFrame::Plain);
    frame->setLayout(grid);

    cancel_ = new QPushButton(tr("Отмена"));
    cancel_->setMaximumHeight(kBarHeight);
    connect(cancel_, &QPushButton::clicked, this, &BigNumPad::cancel);
    apply_ = new QPushButton(tr("Применить"));
    apply_->setMaximumHeight(kBarHeight);
    connect(apply_, &QPushButton::clicked, this, &BigNumPad::apply);

    auto* bar = new QHBoxLayout;
    bar->addWidget(apply_);
    bar->addWidget(cancel_);
    column->addLayout(bar);
    column->addWidget(frame);
    setLayout(column);
}

BigNumPad::~BigNumPad() = default;

// Gives null for an index without a button, which the callers' loops skip.
miniButton* BigNumPad::numberButton(int i) const
{
    return static_cast<miniButton*>(group_->button(i));
}

void BigNumPad::restore(bool* flags)
{
    flags_ = flags;
    for (int i = 0; i < kFlags; ++i)
        if (miniButton* button = numberButton(i))
            button->setChecked(flags_ && flags_[i]);
    // Emitted before show(), so a directly connected slot can place the pad before it appears.
    emit needMoveWCNumPad();
    show();
}

void BigNumPad::apply()
{
    // A pad applied before any restore has no flags to write (nothing to lose either).
    if (flags_)
        for (int i = 0; i < kFlags; ++i)
            if (miniButton* button = numberButton(i))
                flags_[i] = button->isChecked();
    // Follows the writing, so listeners find the new flags in the array.
    emit flagsChanged();
    hide();
}

void BigNumPad::cancel()
{
    hide();
}

void BigNumPad::closeEvent(QCloseEvent* event)
{
    cancel();
    event->accept();
}

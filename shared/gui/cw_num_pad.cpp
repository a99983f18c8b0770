/*
 * Shows a pop-up grid of numbers and turns the user's click into the return value of a blocking
 * call. ask_number() creates the pad, lends it a local event loop and waits; a button stores its
 * number and hides the pad, and hideEvent() ends the loop. The pad's outcome is kept in number_
 * and accepted_, which ask_number() reads before deleting it. The order of buttons_ is shared by
 * creation, lookup and layout and has to stay the same in all three.
 */
#include "shared/gui/cw_num_pad.h"

#include <QApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QPointer>
#include <QToolButton>
#include <QtDebug>

namespace mko::gui {

namespace {

NumberAsker& asker()
{
    static NumberAsker function;
    return function;
}

// The mask 6 keeps bits 1-2 and drops FromOne and WithOthers: mode 5 gives 5 & 6 = 4, which is
// Last32.
int last_number_of(int mode)
{
    switch (mode & 6) {
    case CWNumPad::Last32:
        return 32;
    case CWNumPad::Last31:
    case CWNumPad::Last31Too:
        return 31;
    default:
        return 30;
    }
}

} // namespace

NumberAsker set_number_asker(NumberAsker function)
{
    NumberAsker previous = std::move(asker());
    asker() = std::move(function);
    return previous;
}

// FromOne has the value 1, so masking the mode with it yields the first number itself, 0 or 1.
CWNumPad::CWNumPad(QWidget* parent, int mode, int current)
    : QFrame(parent, Qt::Popup),
      number_(current),
      first_(mode & FromOne),
      last_(last_number_of(mode)),
      others_((mode & WithOthers) != 0)
{
    setFrameStyle(QFrame::Box);
    createButtons();
    setMinimumSize(74, last_ == 32 ? 100 : 90);
    resize(94, last_ == 32 ? 180 : 162);
    setWindowTitle(QStringLiteral(" "));
}

CWNumPad::~CWNumPad()
{
    // Reached with loop_ set when the pad is destroyed during the wait; without this exit
    // ask_number() would keep waiting for a pad that is gone.
    if (loop_)
        loop_->exit(0);
}

// Appends cancel at index 0, then the numbers in rising order, then the optional extra button. A
// current number outside the range leaves every button unpressed.
void CWNumPad::createButtons()
{
    const auto make_button = [this](const QString& text) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(text);
        buttons_.append(button);
        return button;
    };
    connect(make_button(tr("Отмена")), &QToolButton::clicked, this, &CWNumPad::reject);
    for (int n = first_; n <= last_; ++n) {
        QToolButton* button = make_button(QString::number(n));
        if (n == number_) {
            button->setCheckable(true); // a tool button shows "pressed" only while checkable
            button->setChecked(true);
        }
        connect(button, &QToolButton::clicked, this, [this, n] { accept_clicked(n); });
    }
    if (others_)
        connect(make_button(tr("Другие")), &QToolButton::clicked, this, &CWNumPad::other_clicked);
}

QToolButton* CWNumPad::numberButton(int number) const
{
    if (number < first_ || number > last_)
        return nullptr;
    // Index 0 is the cancel button, hence the 1: number 5 is at index 5 when the pad starts at 1
    // and at index 6 when it starts at 0.
    return buttons_.at(1 + number - first_);
}

void CWNumPad::layoutButtons()
{
    // One row for cancel and eight rows of four cells for 0 to 31; 32 needs a tenth row.
    const int rows = last_ == 32 ? 10 : 9;
    const int W = width() - 4;
    const int H = height() - 4;
    const int colW = W / 4;
    const int rowH = H / rows;
    const int dx = 2 * (W - 4 * colW);
    const int dy = 2 * (H - rows * rowH);

    buttons_.at(0)->setGeometry(2, 2, W, rowH);
    int next = 1; // the next number button to place
    int y = rowH + 2;
    int accY = dy;
    // The spare pixels of the divisions are spread so that cells differ by one at most.
    for (int i = 1; i <= 8; ++i) {
        int h = rowH;
        accY += dy;
        if (accY > rows) {
            h += 1;
            accY -= 2 * rows;
        }
        int x = 2;
        int accX = 0;
        for (int j = 0; j < 4; ++j) {
            int w = colW;
            // Error accumulation as in line drawing. At width 94, W is 90, colW 22 and dx 4; accX
            // runs 4, 8, 4, 8, so the second and fourth columns get the extra pixel: 22 + 23 + 22
            // + 23 = 90.
            accX += dx;
            if (accX > 4) {
                w += 1;
                accX -= 8;
            }
            // Each cell belongs to a fixed number, whatever the range. A missing 0 or 31 leaves
            // its cell blank without advancing next, so the other numbers keep their columns.
            const int number = 4 * (i - 1) + j;
            const bool empty = (number == 0 && first_ == 1) || (number == 31 && last_ == 30);
            if (!empty)
                buttons_.at(next++)->setGeometry(x, y, w, h);
            x += w;
        }
        y += h;
    }
    int xo = 0;
    if (last_ == 32) {
        buttons_.at(next++)->setGeometry(2, y, colW, H - y);
        xo = colW;
    }
    if (others_)
        buttons_.at(next)->setGeometry(xo, y, W - xo, H - y);
}

void CWNumPad::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutButtons();
}

void CWNumPad::accept_clicked(int number)
{
    number_ = number;
    accept();
}

void CWNumPad::other_clicked()
{
    // Passes as an accepted result, so ask_number() returns kOthers by the same path as a picked
    // number.
    number_ = kOthers;
    accept();
}

void CWNumPad::accept()
{
    // Set before hiding, because hiding ends the wait. A reject() that follows from the lost focus
    // does not clear it, so the choice survives.
    accepted_ = true;
    hide();
}

void CWNumPad::reject()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    hide();
}

void CWNumPad::focusOutEvent(QFocusEvent* event)
{
    event->accept();
    reject();
}

void CWNumPad::hideEvent(QHideEvent* event)
{
    qDebug("%s: begin", Q_FUNC_INFO);
    QFrame::hideEvent(event);
    // Accepting, cancelling and losing the focus all hide the pad, so this one place ends the wait
    // for each of them.
    if (loop_)
        loop_->exit(0);
    QCoreApplication::processEvents();
}

int CWNumPad::ask_number(const QPoint& where, int mode, int current)
{
    if (asker())
        return asker()(where, mode, current);
    // The loop belongs to this call, not to the pad: a pad destroyed from outside while
    // the loop runs (with its parent window, say) leaves the loop to be freed here, and
    // the guarded pointer keeps this call from touching the pad again.
    QEventLoop loop;
    QPointer<CWNumPad> pad = new CWNumPad(QApplication::activeWindow(), mode, current);
    pad->move(where);
    pad->setFocusPolicy(Qt::StrongFocus);
    pad->show();
    pad->setFocus(Qt::PopupFocusReason);
    pad->loop_ = &loop;
    qDebug("%s: start event loop", Q_FUNC_INFO);
    // A pad hidden while it was being shown has nothing to wait for.
    if (pad->isVisible())
        loop.exec();
    qDebug("%s: start event loop finished", Q_FUNC_INFO);
    if (!pad)
        return kCancelled;
    // Detached before the pad is deleted, so that neither its destructor nor a late hide event
    // calls exit() on the loop.
    pad->loop_ = nullptr;
    // Pending events may destroy the pad, which is why the guarded pointer is tested again below.
    QCoreApplication::processEvents();
    int result = kCancelled;
    if (pad) {
        qDebug("%s: end", Q_FUNC_INFO);
        if (pad->accepted_)
            result = pad->number_;
        delete pad.data();
    }
    return result;
}

// Adds up separate bits: 1..99 gives FromOne + Last32 + WithOthers = 1 + 4 + 8 = 13. The pad is
// not cut to a smaller maximum: 0..15 still offers 0 to 30.
int display_mode_for_range(int min, int max)
{
    int mode = 0;
    if (min > 0)
        mode += CWNumPad::FromOne;
    if (max > 30)
        mode += max == 31 ? CWNumPad::Last31 : CWNumPad::Last32;
    if (max > 32)
        mode += CWNumPad::WithOthers;
    return mode;
}

int ask_number_in_range(const QPoint& where, int min, int max, int current)
{
    return CWNumPad::ask_number(where, display_mode_for_range(min, max), current);
}

} // namespace mko::gui

#include "shared/gui/num5bit_edit.h"

#include "shared/gui/cw_num_pad.h"
#include "shared/gui/num_select_panel.h"
#include "shared/gui/strict_int_validator.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

Num5BitEdit::Num5BitEdit(QWidget* parent) : QWidget(parent)
{
    init(0, 0, 31);
}

void Num5BitEdit::init(int value, int min, int max)
{
    panel_ = new Num5BitSelectPanel(value, min, max, this);
    value_ = panel_->value();
    panel_->setWindowFlags(Qt::Popup);
    panel_->setFocusPolicy(Qt::ClickFocus);
    panel_->setWindowModality(Qt::NonModal);
    panel_->hide();

    validator_ = new StrictIntValidator(panel_->minValue(), panel_->maxValue(), this);

    edit_ = new QLineEdit(QString::number(value_), this);
    edit_->setMaxLength(2);
    edit_->setValidator(validator_);
    const QSize field = edit_->minimumSizeHint();
    edit_->setMinimumSize(field);
    edit_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    edit_->resize(field);

    button_ = new QToolButton(this);
    button_->setArrowType(Qt::DownArrow);
    button_->setPopupMode(QToolButton::DelayedPopup);
    button_->setGeometry(field.width(), 0, button_->minimumSizeHint().width() / 2, field.height());
    button_->setMinimumSize(button_->size());

    edit_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button_->setFocusPolicy(Qt::NoFocus);

    setGeometry(childrenRect());
    setMinimumSize(size());
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setFocusProxy(edit_);

    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textEdited, this, &Num5BitEdit::numEdited);
    connect(edit_, &QLineEdit::editingFinished, this, &Num5BitEdit::numEditingFinished);
    connect(button_, &QToolButton::pressed, this, &Num5BitEdit::numSelectPopup);
    connect(panel_, &NumSelectAbstractPanel::valueSelected, this, &Num5BitEdit::numSelected);
    connect(panel_, &NumSelectAbstractPanel::selectingFinished, this, &Num5BitEdit::numSelectingFinished);
    connect(panel_, &NumSelectAbstractPanel::selectingCanceled, this, &Num5BitEdit::numSelectingCanceled);
}

int Num5BitEdit::minValue() const
{
    return panel_->minValue();
}

int Num5BitEdit::maxValue() const
{
    return panel_->maxValue();
}

bool Num5BitEdit::wrapping() const
{
    return panel_->wrapping();
}

void Num5BitEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QRect arrow = button_->geometry();
    arrow.moveRight(width() - 1);
    arrow.setTop(0);
    arrow.setHeight(height());
    button_->setGeometry(arrow);
    edit_->setGeometry(0, 0, arrow.left(), height());
}

void Num5BitEdit::takePanelValue()
{
    value_ = panel_->value();
    edit_->setText(QString::number(value_));
}

void Num5BitEdit::applyPanelRange()
{
    validator_->setRange(panel_->minValue(), panel_->maxValue());
    edit_->setValidator(validator_);
    takePanelValue();
}

void Num5BitEdit::setValue(int value)
{
    panel_->setValue(value);
    takePanelValue();
}

void Num5BitEdit::setRange(int min, int max)
{
    panel_->setRange(min, max);
    applyPanelRange();
}

void Num5BitEdit::setMinValue(int min)
{
    panel_->setMinValue(min);
    applyPanelRange();
}

void Num5BitEdit::setMaxValue(int max)
{
    panel_->setMaxValue(max);
    applyPanelRange();
}

void Num5BitEdit::setWrapping(bool wrapping)
{
    panel_->setWrapping(wrapping);
}

void Num5BitEdit::numEdited(const QString& text)
{
    panel_->setValue(text.toInt()); // not a number: 0, clamped or wrapped like any other
    value_ = panel_->value();
    emit valueEdited(value_); // the text stays as typed
}

void Num5BitEdit::numEditingFinished()
{
    edit_->setText(QString::number(value_));
    emit editingFinished();
}

bool Num5BitEdit::handleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = event->key();
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        event->accept();
        setValue(key == Qt::Key_Up ? value_ + 1 : value_ - 1);
        emit valueEdited(value_);
        return true;
    }
    if ((modifiers == Qt::ShiftModifier || modifiers == Qt::ControlModifier) && key == Qt::Key_Down) {
        // Accepted before the pad's loop runs: the edit may be gone when it returns, and
        // an accepted key is not handed on to its parent.
        event->accept();
        button_->setDown(true);
        numSelectPopup();
        return true;
    }
    return false;
}

void Num5BitEdit::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        event->ignore();
}

// The line edit would take some of these keys for itself (Ctrl+Down moves its cursor on
// some platforms), so they are caught before it sees them.
bool Num5BitEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edit_)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleKey(key))
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            endUnfinishedEdit();
    } else if (event->type() == QEvent::FocusOut
               && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        endUnfinishedEdit();
    }
    return QWidget::eventFilter(watched, event);
}

// The line edit ends its edit only for a text in range; a number typed outside it (0 words,
// kept as 32) must still show what the field holds once the user leaves it or presses
// Return. A pop-up of the edit (its pad, its panel) ends nothing.
void Num5BitEdit::endUnfinishedEdit()
{
    if (!edit_->hasAcceptableInput())
        numEditingFinished();
}

void Num5BitEdit::numSelectPopup()
{
    const QPoint below = mapToGlobal(QPoint(0, height()));
    QPointer<Num5BitEdit> self(this);
    const int picked = mko::gui::ask_number_in_range(below, panel_->minValue(), panel_->maxValue(), value_);
    if (!self) // the pad's loop ran the window's events: the edit went with its window
        return;
    if (picked < 0) { // cancelled, closed or "Другие": no change
        button_->setDown(false);
        edit_->setFocus();
        return;
    }
    panel_->setValue(picked);
    numSelectingFinished();
}

void Num5BitEdit::numSelectingFinished()
{
    takePanelValue();
    button_->setDown(false);
    panel_->hide();
    edit_->setFocus();
    emit valueEdited(value_);
    emit editingFinished();
}

void Num5BitEdit::numSelectingCanceled()
{
    if (!panel_->isVisible())
        return;
    panel_->setValue(value_);
    button_->setDown(false);
    panel_->hide();
    edit_->setFocus();
}

void Num5BitEdit::numSelected(int value)
{
    emit highlighted(value);
}

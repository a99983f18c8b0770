/*
 * Lets the user pick a mode, a number of buffers and a pause, and choose the current buffer from a
 * scrolling row of numbered buttons. The code handles no buffer contents; it reports choices by
 * signals. A new count runs from the spin box to the panel, which adds or deletes buttons, and
 * only then out as buffersNumberChanged; a button's click or focus goes through setCurrentButton
 * and out as currentBufferChanged. Mode 0 hides everything but the mode list.
 */
#include "shared/gui/hexeditor_multibuf.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// ---- bufButton

bufButton::bufButton(int number, QWidget* parent) : QPushButton(QString::number(number), parent)
{
    setCheckable(true);
    // Room for three digits, so the buttons keep one size whatever their number.
    setFixedSize(fontMetrics().size(Qt::TextSingleLine, QStringLiteral("999")) + QSize(5, 5));
}

void bufButton::focusInEvent(QFocusEvent* event)
{
    QPushButton::focusInEvent(event);
    emit gotFocus();
}

// ---- SelectBufferPanel

SelectBufferPanel::SelectBufferPanel(QWidget* parent)
    : QWidget(parent),
      area_(new QScrollArea(this)),
      row_(new QWidget),
      left_(new QToolButton(this)),
      right_(new QToolButton(this)),
      repeat_(new QTimer(this))
{
    left_->setArrowType(Qt::LeftArrow);
    right_->setArrowType(Qt::RightArrow);
    left_->setMaximumWidth(12);
    right_->setMaximumWidth(12);
    auto* buttons = new QHBoxLayout(row_);
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Makes the row resize itself as buttons come and go; the scroll area by default leaves its
    // widget's size alone.
    buttons->setSizeConstraint(QLayout::SetFixedSize);
    area_->setWidget(row_);
    area_->setFrameShape(QFrame::NoFrame);
    // Hidden, but its value still sets the position: scrollStep moves it.
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* line = new QHBoxLayout(this);
    line->setSpacing(0);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(left_);
    line->addWidget(area_, 1);
    line->addWidget(right_);

    // Holding an arrow scrolls at once and then every 50 ms until it is released.
    repeat_->setInterval(50);
    connect(repeat_, &QTimer::timeout, this, [this] { scrollStep(direction_); });
    connect(left_, &QToolButton::pressed, this, [this] { startScrolling(-1); });
    connect(right_, &QToolButton::pressed, this, [this] { startScrolling(1); });
    connect(left_, &QToolButton::released, repeat_, &QTimer::stop);
    connect(right_, &QToolButton::released, repeat_, &QTimer::stop);

    // The button has to exist before it can be made current.
    setButtonNumber(1);
    setCurrentButton(0);
}

void SelectBufferPanel::startScrolling(int direction)
{
    direction_ = direction;
    scrollStep(direction);
    repeat_->start();
}

void SelectBufferPanel::scrollStep(int direction)
{
    QScrollBar* bar = area_->horizontalScrollBar();
    // One button's share of the range: a range of 400 with 20 buttons moves by 20. The step is at
    // least 1, so a short range still scrolls, and the bar keeps the value within its limits.
    const int step = buttons_.isEmpty() ? 0 : (bar->maximum() - bar->minimum()) / buttons_.size();
    bar->setValue(bar->value() + direction * std::max(step, 1));
}

void SelectBufferPanel::setButtonNumber(int count)
{
    count = std::clamp(count, 1, kMaxButtons);
    if (count == buttons_.size())
        return;
    while (buttons_.size() < count) {
        const int index = buttons_.size();
        auto* button = new bufButton(index, row_);
        row_->layout()->addWidget(button);
        // A click toggles a checkable button, which would uncheck the current one;
        // setCurrentButton checks it again. The captured index stays right because buttons are
        // added and removed only at the end.
        connect(button, &bufButton::clicked, this, [this, index] { setCurrentButton(index); });
        connect(button, &bufButton::gotFocus, this, [this, index] { setCurrentButton(index); });
        buttons_.append(button);
    }
    while (buttons_.size() > count)
        delete buttons_.takeLast();
    // The current button was among those deleted: with current 7 and a new count of 5, -1 stands
    // for none and button 4 is chosen. currentButtonChanged then comes before buttonNumberChanged.
    if (current_ >= count) {
        current_ = -1;
        setCurrentButton(count - 1);
    }
    emit buttonNumberChanged(count);
}

void SelectBufferPanel::setCurrentButton(int index)
{
    if (index < 0 || index >= buttons_.size())
        return;
    if (current_ >= 0 && current_ < buttons_.size())
        buttons_.at(current_)->setChecked(false);
    current_ = index;
    buttons_.at(index)->setChecked(true);
    area_->ensureWidgetVisible(buttons_.at(index), 0, 0);
    // Emitted even when this button was already the current one.
    emit currentButtonChanged(index);
}

// ---- HexeditorMultibuf

HexeditorMultibuf::HexeditorMultibuf(QWidget* parent)
    : QWidget(parent), countLabel_(tr("Буферов")), pauseLabel_(tr("Интервал")), pages_(new QStackedLayout)
{
    // The position in this list is the mode number that showVarToolbar and modeChanged get.
    mode_.addItems({tr("Один буфер"), tr("Циклически"), tr("Один проход")});
    count_.setRange(1, SelectBufferPanel::kMaxButtons);
    count_.setValue(1);
    pause_.setRange(20, 10000);
    pause_.setSingleStep(20);
    pause_.setSuffix(tr(" мс"));
    pause_.setValue(20);

    auto* settings = new QWidget;
    auto* settingsRow = new QHBoxLayout(settings);
    settingsRow->setContentsMargins(0, 0, 0, 0);
    settingsRow->addWidget(&countLabel_);
    settingsRow->addWidget(&count_);
    settingsRow->addWidget(&pauseLabel_);
    settingsRow->addWidget(&pause_);
    pages_->addWidget(settings);
    // Page 1 is empty: a stacked layout takes the size of its largest page, so the row keeps its
    // height when the settings are hidden.
    pages_->addWidget(new QWidget);

    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    top->addWidget(&mode_);
    top->addLayout(pages_);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(top);
    column->addWidget(&panel_);
    column->addStretch();

    // Connected after the initial values are set, so that filling in the fields emits nothing to
    // the outside.
    connect(&mode_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int mode) {
        showVarToolbar(mode);
        emit modeChanged(mode);
    });
    connect(&count_, QOverload<int>::of(&QSpinBox::valueChanged), &panel_, &SelectBufferPanel::setButtonNumber);
    connect(&pause_, QOverload<int>::of(&QSpinBox::valueChanged), this, &HexeditorMultibuf::pauseChanged);
    connect(&panel_, &SelectBufferPanel::buttonNumberChanged, this, &HexeditorMultibuf::buffersNumberChanged);
    connect(&panel_, &SelectBufferPanel::currentButtonChanged, this, &HexeditorMultibuf::currentBufferChanged);
    showVarToolbar(0);
}

void HexeditorMultibuf::setMode(int mode)
{
    mode_.setCurrentIndex(mode);
    // The list signals only a change of index, so this call brings the toolbar in line when the
    // mode stays the same.
    showVarToolbar(mode);
}

void HexeditorMultibuf::setBuffersNumber(int count)
{
    count_.setValue(count);
}

void HexeditorMultibuf::setCurrentBuffer(int index)
{
    panel_.setCurrentButton(index);
}

void HexeditorMultibuf::setPause(int ms)
{
    // The spin box holds the value within 20..10000: 5 becomes 20.
    pause_.setValue(ms);
}

void HexeditorMultibuf::showVarToolbar(int mode)
{
    if (mode == 0) {
        pages_->setCurrentIndex(1);
        panel_.hide();
    } else {
        pages_->setCurrentIndex(0);
        panel_.show();
        // Button 0 is there to measure because the panel never has fewer than one button.
        panel_.setFixedHeight(panel_.button(0)->height());
    }
}

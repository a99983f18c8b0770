/*
 * Shows communication settings as radio buttons and combo boxes and reports the user's choices as
 * enumeration values. In each box a quiet path, showValue() or showLocation(), only moves the
 * widgets and tells whether the value was known; the throwing setter is built on it. The user's
 * path runs from a Qt signal through a private slot to the box's own signal. The two combo boxes
 * also keep lastIndex_, the entry last set or chosen, which the closed box must show. The boxes
 * store no configuration record themselves, so their owner has to take the values from the
 * signals.
 */
#include "shared/gui/comconf_boxes.h"

#include "framework/core/base/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>
#include <iterator>
#include <stdexcept>

namespace {

// Called after the widgets have been updated, so when the exception leaves a setter the box
// already shows no selection.
[[noreturn]] void throw_no_entry()
{
    throw std::runtime_error(cp1251("Некорректная спецификация типа ошибки."));
}

// Unchecks every button of an auto-exclusive group (which refuses to uncheck its last one).
void uncheck_all(std::initializer_list<QRadioButton*> buttons)
{
    for (QRadioButton* button : buttons) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

struct QuantEntry {
    const char* text;
    Conf::TimeQuant value;
};
// The row number doubles as the combo box index: the constructor adds the entries in this order,
// and signalChange() reads the value back by index. Reordering the rows is harmless, but entries
// added to the combo box alone would break the match.
const QuantEntry kQuants[] = {
    {" 2 мкс ", Conf::TimeQuant_2usec},   {" 4 мкс ", Conf::TimeQuant_4usec},
    {" 8 мкс ", Conf::TimeQuant_8usec},   {" 16 мкс ", Conf::TimeQuant_16usec},
    {" 32 мкс ", Conf::TimeQuant_32usec}, {" 64 мкс ", Conf::TimeQuant_64usec},
};

struct TimeoutEntry {
    const char* text;
    Conf::Timeout value;
};
const TimeoutEntry kTimeouts[] = {
    {"18.5 мкс", Conf::Timeout_18_5usec},
    {"22.5 мкс", Conf::Timeout_22_5usec},
    {"50.5 мкс", Conf::Timeout_50_5usec},
    {"130 мкс", Conf::Timeout_130usec},
};

template <class Table, class Value>
int index_of(const Table& table, Value value)
{
    // Returns the first matching row, or -1, which QComboBox takes as no selection.
    for (int i = 0; i < int(std::size(table)); ++i)
        if (table[i].value == value)
            return i;
    return -1;
}

// A combo box that tells when its list closes. An entry highlighted in the open list counts
// as chosen even when the list is then dismissed; the closed box must then show that entry,
// not the one it showed before, or it would show another value than the record holds.
class ChoiceCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> listClosed;

    void hidePopup() override
    {
        QComboBox::hidePopup();
        // Runs after the base class has closed the list. The function is empty until
        // watchChoices() sets it, hence the test.
        if (listClosed)
            listClosed();
    }
};

// A label (stretch 7) and a combo box (stretch 1) side by side.
ChoiceCombo* labelled_combo(QWidget* box, QLabel* label)
{
    auto* combo = new ChoiceCombo(box);
    // Constructing the layout with `box` installs it there, so this can be done only once per box.
    auto* row = new QHBoxLayout(box);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label, 7);
    row->addWidget(combo, 1);
    return combo;
}

// Every choice of the user reaches `slot`: an entry highlighted in the open list, and one
// chosen on the closed box with the arrow keys or the wheel (which Qt reports as activated
// alone). The box's setters select entries without either signal, so a resync stays silent.
// `combo` is one that labelled_combo() made.
template <class Box>
void watchChoices(QComboBox* combo, Box* box, void (Box::*slot)(int), std::function<void()> listClosed)
{
    // One pick from the open list can reach the slot through both signals. The repeat sets the
    // same index and emits the same value again, so receivers must accept duplicates.
    QObject::connect(combo, QOverload<int>::of(&QComboBox::highlighted), box, slot);
    QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), box, slot);
    // The cast is unchecked; a plain QComboBox here would be undefined behaviour.
    static_cast<ChoiceCombo*>(combo)->listClosed = std::move(listClosed);
}

} // namespace

// ---- FreqInputBox

FreqInputBox::FreqInputBox(Conf::Freq value, Conf::AvailableFreq available, QWidget* parent)
    : QGroupBox(tr("Тактовая частота"), parent),
      freq12MhzRB_(new QRadioButton(tr("12 МГц"), this)),
      freq16MhzRB_(new QRadioButton(tr("16 МГц"), this)),
      freq24MhzRB_(new QRadioButton(tr("24 МГц"), this)),
      freq48MhzRB_(new QRadioButton(tr("48 МГц"), this))
{
    setAlignment(Qt::AlignHCenter);
    freq12MhzRB_->setObjectName(QStringLiteral("freq12MhzRB"));
    freq16MhzRB_->setObjectName(QStringLiteral("freq16MhzRB"));
    freq24MhzRB_->setObjectName(QStringLiteral("freq24MhzRB"));
    freq48MhzRB_->setObjectName(QStringLiteral("freq48MhzRB"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->addWidget(freq12MhzRB_, 0, 0);
    grid->addWidget(freq16MhzRB_, 1, 0);
    grid->addWidget(freq24MhzRB_, 0, 1);
    grid->addWidget(freq48MhzRB_, 1, 1);
    // The non-throwing form, so an unknown value yields a box with nothing checked instead of an
    // exception from the constructor.
    showValue(value);
    setAvailable(available);
    connect(freq12MhzRB_, &QRadioButton::clicked, this, &FreqInputBox::clickedFreq12MhzRB);
    connect(freq16MhzRB_, &QRadioButton::clicked, this, &FreqInputBox::clickedFreq16MhzRB);
    connect(freq24MhzRB_, &QRadioButton::clicked, this, &FreqInputBox::clickedFreq24MhzRB);
    connect(freq48MhzRB_, &QRadioButton::clicked, this, &FreqInputBox::clickedFreq48MhzRB);
}

QRadioButton* FreqInputBox::button(Conf::Freq value) const
{
    // The single mapping from value to button; a frequency added to the enumeration needs a case
    // here, a place in the layout and a click slot.
    switch (value) {
    case Conf::Freq12MHz:
        return freq12MhzRB_;
    case Conf::Freq16MHz:
        return freq16MhzRB_;
    case Conf::Freq24MHz:
        return freq24MhzRB_;
    case Conf::Freq48MHz:
        return freq48MhzRB_;
    }
    return nullptr;
}

bool FreqInputBox::showValue(Conf::Freq value)
{
    QRadioButton* chosen = button(value);
    if (!chosen) {
        uncheck_all({freq12MhzRB_, freq16MhzRB_, freq24MhzRB_, freq48MhzRB_});
        return false;
    }
    // The four buttons share a parent and are auto-exclusive, so checking one unchecks the
    // previous one.
    chosen->setChecked(true);
    return true;
}

void FreqInputBox::setValue(Conf::Freq value)
{
    if (!showValue(value))
        throw_no_entry();
}

void FreqInputBox::setAvailable(Conf::AvailableFreq available)
{
    // Lists just the values that button() knows, so its result is not null here. A checked button
    // that becomes unavailable stays checked but disabled.
    for (Conf::Freq value : {Conf::Freq16MHz, Conf::Freq12MHz, Conf::Freq24MHz, Conf::Freq48MHz})
        button(value)->setEnabled(is_freq_offered(available, value));
}

void FreqInputBox::clickedFreq12MhzRB(bool checked)
{
    // Clicking the button that is already chosen leaves it checked and emits the same value again.
    if (checked)
        emit valueChanged(Conf::Freq12MHz);
}

void FreqInputBox::clickedFreq16MhzRB(bool checked)
{
    if (checked)
        emit valueChanged(Conf::Freq16MHz);
}

void FreqInputBox::clickedFreq24MhzRB(bool checked)
{
    if (checked)
        emit valueChanged(Conf::Freq24MHz);
}

void FreqInputBox::clickedFreq48MhzRB(bool checked)
{
    if (checked)
        emit valueChanged(Conf::Freq48MHz);
}

// ---- RamUseInputBox

RamUseInputBox::RamUseInputBox(Conf::RamLocation location, int onCrystalSize, int onBoardSize, QWidget* parent)
    : QGroupBox(tr("Использовать ОЗУ"), parent),
      useRamOnCrystalRB_(new QRadioButton(this)),
      useRamOnBoardRB_(new QRadioButton(this)),
      cutTo4kwChBox_(new QCheckBox(tr("сократить до 4K слов"), this))
{
    setAlignment(Qt::AlignHCenter);
    useRamOnCrystalRB_->setObjectName(QStringLiteral("useRamOnCrystalRB"));
    useRamOnBoardRB_->setObjectName(QStringLiteral("useRamOnBoardRB"));
    cutTo4kwChBox_->setObjectName(QStringLiteral("cutTo4kwChBox"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(2, 2, 2, 2);
    column->addWidget(useRamOnCrystalRB_, 1);
    column->addWidget(useRamOnBoardRB_, 1);
    column->addWidget(cutTo4kwChBox_, 1);
    // The sizes come before the location, because showLocation() ends by deciding on the cut box
    // from onCrystalSize_ and the checked button.
    setRamOnCrystalSize(onCrystalSize);
    setRamOnBoardSize(onBoardSize);
    showLocation(location);
    connect(useRamOnCrystalRB_, &QRadioButton::clicked, this, &RamUseInputBox::clickedUseRamOnCrystalRB);
    connect(useRamOnBoardRB_, &QRadioButton::clicked, this, &RamUseInputBox::clickedUseRamOnBoardRB);
    // Forwarded signal to signal; clicked comes from the user, so setCutTo4kw() does not trigger
    // it.
    connect(cutTo4kwChBox_, &QCheckBox::clicked, this, &RamUseInputBox::cutTo4kwChanged);
}

bool RamUseInputBox::showLocation(Conf::RamLocation location)
{
    bool known = true;
    if (location == Conf::RamOnCrystal) {
        useRamOnCrystalRB_->setChecked(true);
    } else if (location == Conf::RamOnBoard) {
        useRamOnBoardRB_->setChecked(true);
    } else {
        uncheck_all({useRamOnCrystalRB_, useRamOnBoardRB_});
        known = false;
    }
    // Passing false keeps the check mark even if the cut box becomes disabled, so showing a
    // location never alters the cut setting on display.
    updateCutEnable(false);
    return known;
}

void RamUseInputBox::setLocation(Conf::RamLocation location)
{
    if (!showLocation(location))
        throw_no_entry();
}

void RamUseInputBox::setRamOnCrystalSize(int size)
{
    // Stored first, since updateCutEnable() below reads it. Size 0 disables the choice but does
    // not uncheck it.
    onCrystalSize_ = size;
    useRamOnCrystalRB_->setText(tr("внутреннее (%1К слов)").arg(size));
    useRamOnCrystalRB_->setEnabled(size > 0);
    updateCutEnable(false);
}

void RamUseInputBox::setRamOnBoardSize(int size)
{
    // The cut box does not depend on this size, so it needs no update.
    useRamOnBoardRB_->setText(tr("внешнее (%1К слов)").arg(size));
    useRamOnBoardRB_->setEnabled(size > 0);
}

void RamUseInputBox::setCutTo4kw(bool cut)
{
    cutTo4kwChBox_->setChecked(cut);
}

void RamUseInputBox::updateCutEnable(bool uncheck)
{
    // The sizes are in K words: with the on-chip memory chosen, 16 enables the cut box, while 4
    // disables it, as there is nothing to cut.
    const bool enabled = useRamOnCrystalRB_->isChecked() && onCrystalSize_ > 4;
    cutTo4kwChBox_->setEnabled(enabled);
    // The record keeps its value: no signal here, and the next sync shows it again.
    if (uncheck && !enabled && cutTo4kwChBox_->isChecked())
        cutTo4kwChBox_->setChecked(false);
}

void RamUseInputBox::clickedUseRamOnCrystalRB(bool checked)
{
    if (!checked)
        return;
    // Emitted before the cut box is settled: if a directly connected receiver resets the widgets,
    // updateCutEnable() works on the state it leaves.
    emit locationChanged(Conf::RamOnCrystal);
    updateCutEnable(true);
}

void RamUseInputBox::clickedUseRamOnBoardRB(bool checked)
{
    if (!checked)
        return;
    // With the external memory chosen the cut box is disabled whatever the on-chip size, so its
    // mark is cleared as well.
    emit locationChanged(Conf::RamOnBoard);
    updateCutEnable(true);
}

// ---- TimeQuantInputBox

TimeQuantInputBox::TimeQuantInputBox(Conf::TimeQuant value, QWidget* parent)
    : QWidget(parent), label_(new QLabel(tr("Квант метки времени"), this)), combo_(labelled_combo(this, label_))
{
    // The initializer list passes label_ to labelled_combo(), which relies on label_ being
    // declared before combo_ in the class.
    for (const QuantEntry& entry : kQuants)
        combo_->addItem(tr(entry.text));
    // Must follow the filling: Qt selects the first item added to an empty combo box, and an
    // unknown value has to clear that again.
    showValue(value);
    // If 8 µs is shown and the user highlights 16 µs and then dismisses the list, lastIndex_ is 3
    // and the closed box is set to 16 µs, the value already emitted.
    watchChoices(combo_, this, &TimeQuantInputBox::signalChange, [this] { combo_->setCurrentIndex(lastIndex_); });
}

bool TimeQuantInputBox::showValue(Conf::TimeQuant value)
{
    lastIndex_ = index_of(kQuants, value);
    combo_->setCurrentIndex(lastIndex_);
    return lastIndex_ >= 0;
}

void TimeQuantInputBox::setValue(Conf::TimeQuant value)
{
    if (!showValue(value))
        throw_no_entry();
}

void TimeQuantInputBox::signalChange(int index)
{
    // Rejects -1 and anything else outside the table before it is used as an index.
    if (index < 0 || index >= int(std::size(kQuants)))
        return;
    lastIndex_ = index;
    emit valueChanged(kQuants[index].value);
}

// ---- TimeoutInputBox

TimeoutInputBox::TimeoutInputBox(Conf::Timeout value, QWidget* parent)
    : QWidget(parent), label_(new QLabel(tr("Таймаут ответа"), this)), combo_(labelled_combo(this, label_))
{
    for (const TimeoutEntry& entry : kTimeouts)
        combo_->addItem(tr(entry.text));
    showValue(value);
    watchChoices(combo_, this, &TimeoutInputBox::signalChange, [this] { combo_->setCurrentIndex(lastIndex_); });
}

bool TimeoutInputBox::showValue(Conf::Timeout value)
{
    // An unknown value stores -1 here too, so closing the list without a highlight restores the
    // empty selection.
    lastIndex_ = index_of(kTimeouts, value);
    combo_->setCurrentIndex(lastIndex_);
    return lastIndex_ >= 0;
}

void TimeoutInputBox::setValue(Conf::Timeout value)
{
    if (!showValue(value))
        throw_no_entry();
}

QString TimeoutInputBox::currentText() const
{
    // Read through lastIndex_, not the combo box's current entry, which can lag behind while the
    // list is open.
    return combo_->itemText(lastIndex_); // empty for -1
}

void TimeoutInputBox::signalChange(int index)
{
    if (index < 0 || index >= int(std::size(kTimeouts)))
        return;
    // Set before the signal, so a receiver that calls currentText() gets the text of the new
    // value.
    lastIndex_ = index;
    emit valueChanged(kTimeouts[index].value);
}

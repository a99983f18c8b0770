/*
 * Lets the user define one fault and keeps it as a value of detail, x, y and high. A chosen kind
 * button or a changed parameter control rebuilds current_ and emits it, and the emission itself
 * refreshes stored_, the fault brought back later. In the other direction setValue fills the
 * widgets from a given fault while reacting_ is off, so the slots that build values ignore the
 * changes made by the program. Positions travel as half-bit steps in x, and shift sizes as
 * nanoseconds in y.
 */
#include "modules/tester/gui/editors/tester_err_edit.h"

#include "modules/tester/model/program_types.h"

#include <QSignalBlocker>

#include <algorithm>
#include <array>
#include <cmath>

using Tester::ErrorDefWidget;

namespace {

// The fault code of each list item, in the lists' order (the label of an item names the
// fault that the code renders as).
constexpr std::array<int, 6> kLengthDetails = {Tester::SHORTING_3_BIT,    Tester::SHORTING_2_BIT,
                                               Tester::SHORTING_1_BIT,    Tester::LENGTHENING_1_BIT,
                                               Tester::LENGTHENING_2_BIT, Tester::LENGTHENING_3_BIT};
// Item order of the sync-form list. changeSyncForm and changeErrType_SyncForm turn an item into a
// code with this table, while syncFormItem goes the other way and also folds the remaining
// synchronisation codes onto these four items. A change to the list has to reach both.
constexpr std::array<int, 4> kSyncDetails = {Tester::SYNCHRO_B, Tester::SYNCHRO_A, Tester::SYNCHRO_D,
                                             Tester::SYNCHRO_C};
// Item numbers of the shiftCert list. For bit n the start is x = 2n - 2 and the middle is x = 2n -
// 1, so bit 4 gives 6 or 7.
constexpr int kShiftInBitStart = 0;
constexpr int kShiftInBitMiddle = 1;
constexpr int kShiftInSync = 2;
constexpr int kShiftInSyncX = 3; // the x of a shift inside the sync signal
constexpr double kShiftStep = 41.66; // nanoseconds

// The sync-form item that shows a synchronisation fault 1-14.
int syncFormItem(int detail)
{
    // Several codes share one item, for example 9 and 13 both show item 3. Showing a fault leaves
    // its code alone; it changes to the item's own code from kSyncDetails once the user picks from
    // the list.
    switch (detail) {
    case 1: case 7: case 11: return 1;
    case 3: case 9: case 13: return 3;
    case 4: case 10: case 14: return 2;
    default: return 0; // 2, 8, 12 and the forms 5, 6 the list does not name
    }
}

template <size_t N>
int itemOf(const std::array<int, N>& details, int detail)
{
    // A code missing from the table falls back to the first item, so the result can go straight to
    // a combo box.
    const auto found = std::find(details.begin(), details.end(), detail);
    return found == details.end() ? 0 : static_cast<int>(found - details.begin());
}

// Whole steps of 41.66 ns in `nanoseconds`. The box holds two decimals, so 124.98 must count
// as three steps although 124.98 / 41.66 comes out a hair below 3 in binary.
double wholeSteps(double nanoseconds)
{
    // Rounds toward zero: 100 ns is 2.4 steps, so it becomes 2 steps, 83.32 ns. The tiny addend
    // lifts a quotient just below a whole number without adding a step to other two-decimal
    // values.
    return std::trunc(nanoseconds / kShiftStep + 1e-9) * kShiftStep;
}

} // namespace

TesterErrEdit::TesterErrEdit(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<ErrorDefWidget>("Tester::ErrorDefWidget"); // for queued connections and spies
    setupUi(this);
    // A value is taken when typing ends (or by the arrows): rounding to whole steps on every
    // keystroke would turn a typed "1" of "100" into 0.00 at once.
    shiftJumpSpBox_By->setKeyboardTracking(false);
    // Runs before init connects anything, so filling the widgets here reaches no slot. Both the
    // given and the stored fault are default values at this point, so nothing is restored or
    // announced.
    setValue(ErrorDefWidget());
    init();
    fitSyncForms();
}

// The form's fixed places were drawn for smaller fonts: the sync-form list ran over its radio
// button and cut its entries. The list is as wide as its longest entry and starts after the
// button's text; where the editor's fixed width leaves no room for it there, it goes on a row
// of its own below the button, indented as the other kinds' second rows, and the kinds below
// move down by that row.
void TesterErrEdit::fitSyncForms()
{
    constexpr int kGap = 4;
    constexpr int kSecondRowIndent = 20;
    syncFormRB->resize(syncFormRB->sizeHint().width(), syncFormRB->height());
    const int width = std::max(syncFormCmBox->width(), syncFormCmBox->sizeHint().width());
    const int beside = syncFormRB->x() + syncFormRB->width() + kGap;
    // The measured button width and list width decide between the two layouts; the height of the
    // row stays as the form drew it.
    if (beside + width <= this->width()) {
        syncFormCmBox->setGeometry(beside, syncFormCmBox->y(), width, syncFormCmBox->height());
        return;
    }
    const int row = syncFormCmBox->height() + kGap;
    // Moves just the direct children that start lower than the button, and leaves out the list
    // itself because it gets its own place next.
    for (QWidget* below : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (below->y() > syncFormRB->y() && below != syncFormCmBox)
            below->move(below->x(), below->y() + row);
    // QRect::bottom() is the last row inside the rectangle, so the + 1 steps to the first row
    // below the button before the gap is added.
    syncFormCmBox->setGeometry(kSecondRowIndent, syncFormRB->geometry().bottom() + 1 + kGap, width,
                               syncFormCmBox->height());
}

bool TesterErrEdit::offers(int detail)
{
    return (detail >= Tester::None && detail <= Tester::SIGN_RIGHT) ||
           (detail >= Tester::PARITY_INVERT && detail <= Tester::SKIP);
}

// Buttons and lists are wired through clicked and activated, which Qt emits for user actions and
// not for setChecked or setCurrentIndex. The spin boxes' valueChanged also fires on setValue,
// which is why their slots have to check reacting_.
void TesterErrEdit::init()
{
    connect(lengthRB, &QRadioButton::clicked, this, &TesterErrEdit::changeErrType_Length);
    connect(noJumpRB, &QRadioButton::clicked, this, &TesterErrEdit::changeErrType_SigLevelNoJump);
    connect(shiftJumpRB, &QRadioButton::clicked, this, &TesterErrEdit::changeErrType_ShiftJump);
    connect(syncFormRB, &QRadioButton::clicked, this, &TesterErrEdit::changeErrType_SyncForm);
    connect(invParityRB, &QRadioButton::clicked, this, &TesterErrEdit::changeErrType_InvParity);
    connect(skipBit, &QRadioButton::clicked, this, &TesterErrEdit::changeSkip);
    connect(lengthCmBox, QOverload<int>::of(&QComboBox::activated), this, &TesterErrEdit::changeLenDiff);
    connect(syncFormCmBox, QOverload<int>::of(&QComboBox::activated), this, &TesterErrEdit::changeSyncForm);
    connect(noJumpCmBox, QOverload<int>::of(&QComboBox::activated), this, &TesterErrEdit::zeroCross);
    connect(noJumpSpBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &TesterErrEdit::zeroCross);
    connect(shiftDirection, QOverload<int>::of(&QComboBox::activated), this, &TesterErrEdit::shift);
    connect(shiftJumpSpBox_Pos, QOverload<int>::of(&QSpinBox::valueChanged), this, &TesterErrEdit::shift);
    connect(shiftJumpSpBox_By, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &TesterErrEdit::shift);
    connect(shiftCert, QOverload<int>::of(&QComboBox::activated), this, &TesterErrEdit::shift);
    connect(skipBitnumber, QOverload<int>::of(&QSpinBox::valueChanged), this, &TesterErrEdit::changeSkipBit);
    // Connected in the constructor, ahead of outside listeners. With direct connections stored_ is
    // therefore up to date before a listener hears of the new value.
    connect(this, &TesterErrEdit::valueChanged, this, &TesterErrEdit::storeValue);
    syncFormIndex_ = 0;
    reacting_ = true;
}

// First half of switching kinds: callers then enable the controls of the chosen kind. The kind
// buttons are not touched, so the user can still change over. The casts give the list one element
// type, which the range loop needs.
void TesterErrEdit::resetWidgets()
{
    for (QWidget* control : {static_cast<QWidget*>(lengthCmBox), static_cast<QWidget*>(noJumpSpBox),
                             static_cast<QWidget*>(noJumpLabel), static_cast<QWidget*>(noJumpCmBox),
                             static_cast<QWidget*>(shiftJumpLabel_PosPrefix),
                             static_cast<QWidget*>(shiftJumpSpBox_Pos), static_cast<QWidget*>(shiftCert),
                             static_cast<QWidget*>(shiftJumpLabel_ByPrefix),
                             static_cast<QWidget*>(shiftJumpSpBox_By),
                             static_cast<QWidget*>(shiftJumpLabel_BySuffix), static_cast<QWidget*>(syncFormCmBox),
                             static_cast<QWidget*>(shiftDirection), static_cast<QWidget*>(skipBitnumber)})
        control->setEnabled(false);
}

// setChecked emits toggled but not clicked, so clearing the buttons starts none of the
// changeErrType slots.
void TesterErrEdit::uncheckKinds()
{
    // One exclusive group: a checked button clears only while exclusiveness is off.
    for (QRadioButton* kind : {lengthRB, noJumpRB, shiftJumpRB, syncFormRB, invParityRB, skipBit}) {
        kind->setAutoExclusive(false);
        kind->setChecked(false);
        kind->setAutoExclusive(true);
    }
}

void TesterErrEdit::setKindsEnabled(bool enabled)
{
    for (QRadioButton* kind : {lengthRB, noJumpRB, shiftJumpRB, syncFormRB, invParityRB, skipBit})
        kind->setEnabled(enabled);
}

// Ends in one of three ways: a fault that is not offered is kept and locked, "no fault" is
// replaced by the stored fault and announced, and any other value is shown silently and stored.
void TesterErrEdit::setValue(ErrorDefWidget value)
{
    reacting_ = false;
    resetWidgets();
    current_ = value;
    // stored_ is left alone here, so a later "no fault" still brings back the last fault that
    // could be edited.
    if (!offers(value.detail)) {
        // Kept as it is, shown as nothing the user could change by mistake.
        uncheckKinds();
        setKindsEnabled(false);
        editable_ = false;
        reacting_ = true;
        return;
    }
    setKindsEnabled(true);
    editable_ = true;
    // Example: after the user chose to skip bit 5 (x = 8), a "no fault" value shows that same skip
    // again and emits it. With nothing stored yet, "no fault" stays and all kinds are unchecked.
    if (value.detail == Tester::None && stored_.detail != Tester::None) {
        current_ = stored_;
        showFault(current_);
        // Switched on before the emission, so a listener that calls back finds the editor in its
        // normal state.
        reacting_ = true;
        emitValue();
        return;
    }
    // The slots stay silent here, so current_ keeps the caller's exact value even where a spin box
    // rounds or limits what it displays.
    showFault(value);
    stored_ = current_;
    reacting_ = true;
}

// Fills the widgets for an offered fault; the value-building slots are off meanwhile.
void TesterErrEdit::showFault(const ErrorDefWidget& value)
{
    // Undoes the half-bit coding: x = 6 and x = 7 both give bit 4, and the remainder tells start
    // from middle where the kind needs it.
    const int bit = value.x / 2 + 1;
    switch (value.detail) {
    case Tester::None:
        uncheckKinds();
        break;
    case Tester::SIGN_LEFT:
    case Tester::SIGN_RIGHT:
        shiftJumpRB->setChecked(true);
        for (QWidget* control : {static_cast<QWidget*>(shiftDirection), static_cast<QWidget*>(shiftJumpLabel_PosPrefix),
                                 static_cast<QWidget*>(shiftJumpSpBox_Pos), static_cast<QWidget*>(shiftCert),
                                 static_cast<QWidget*>(shiftJumpLabel_ByPrefix),
                                 static_cast<QWidget*>(shiftJumpSpBox_By),
                                 static_cast<QWidget*>(shiftJumpLabel_BySuffix)})
            control->setEnabled(true);
        shiftDirection->setCurrentIndex(value.detail == Tester::SIGN_LEFT ? 0 : 1);
        shiftJumpSpBox_Pos->setValue(bit);
        shiftJumpSpBox_By->setValue(value.y);
        // Tested before the odd/even rule, because this x is odd and would otherwise be shown as a
        // bit middle. The position means nothing inside the sync signal, so its box is disabled.
        if (value.x == kShiftInSyncX) {
            shiftCert->setCurrentIndex(kShiftInSync);
            shiftJumpSpBox_Pos->setEnabled(false);
        } else {
            shiftCert->setCurrentIndex(value.x % 2 != 0 ? kShiftInBitMiddle : kShiftInBitStart);
        }
        break;
    case Tester::PARITY_INVERT:
        invParityRB->setChecked(true);
        break;
    case Tester::SHORTING_1_BIT: case Tester::SHORTING_2_BIT: case Tester::SHORTING_3_BIT:
    case Tester::LENGTHENING_1_BIT: case Tester::LENGTHENING_2_BIT: case Tester::LENGTHENING_3_BIT:
        lengthRB->setChecked(true);
        lengthCmBox->setEnabled(true);
        lengthCmBox->setCurrentIndex(itemOf(kLengthDetails, value.detail));
        break;
    case Tester::RECTIFY:
        noJumpRB->setChecked(true);
        noJumpSpBox->setValue(bit);
        noJumpSpBox->setEnabled(true);
        noJumpLabel->setEnabled(true);
        noJumpCmBox->setEnabled(true);
        noJumpCmBox->setCurrentIndex(value.high ? 1 : 0);
        break;
    case Tester::SKIP:
        skipBit->setChecked(true);
        skipBitnumber->setValue(bit);
        skipBitnumber->setEnabled(true);
        break;
    default: // the synchronisation faults 1-14
        syncFormRB->setChecked(true);
        syncFormCmBox->setEnabled(true);
        syncFormCmBox->setCurrentIndex(syncFormItem(value.detail));
        break;
    }
}

// Reached through valueChanged, so whatever is emitted becomes the fault that setValue offers
// again.
void TesterErrEdit::storeValue(ErrorDefWidget value) { stored_ = value; }

void TesterErrEdit::changeErrType_Length(bool checked)
{
    if (!checked)
        return;
    resetWidgets();
    lengthCmBox->setEnabled(true);
    // currentIndex() is -1 when the list has no selection; the bound turns that into the first
    // item.
    current_.detail = kLengthDetails.at(static_cast<size_t>(qBound(0, lengthCmBox->currentIndex(), 5)));
    emitValue();
}

void TesterErrEdit::changeErrType_SigLevelNoJump(bool checked)
{
    if (!checked)
        return;
    resetWidgets();
    noJumpSpBox->setEnabled(true);
    noJumpLabel->setEnabled(true);
    noJumpCmBox->setEnabled(true);
    current_.detail = Tester::RECTIFY;
    // Bit n is coded as x = 2n - 2: bit 1 is 0 and bit 5 is 8, which showFault turns back into 8 /
    // 2 + 1 = 5.
    current_.x = 2 * noJumpSpBox->value() - 2;
    current_.high = noJumpCmBox->currentIndex() != 0;
    emitValue();
}

void TesterErrEdit::changeErrType_ShiftJump(bool checked)
{
    if (!checked)
        return;
    resetWidgets();
    for (QWidget* control : {static_cast<QWidget*>(shiftDirection), static_cast<QWidget*>(shiftJumpLabel_PosPrefix),
                             static_cast<QWidget*>(shiftJumpSpBox_Pos), static_cast<QWidget*>(shiftCert),
                             static_cast<QWidget*>(shiftJumpLabel_ByPrefix), static_cast<QWidget*>(shiftJumpSpBox_By),
                             static_cast<QWidget*>(shiftJumpLabel_BySuffix)})
        control->setEnabled(true);
    // The slot reads every shift control and emits, so choosing the kind and changing a parameter
    // build the value in one place.
    shift();
}

void TesterErrEdit::changeErrType_SyncForm(bool checked)
{
    if (!checked)
        return;
    // Returns to the item the user picked last. A change by the program does not emit activated,
    // so changeSyncForm does not run and the value is announced once, at the end.
    syncFormCmBox->setCurrentIndex(syncFormIndex_);
    current_.detail = kSyncDetails.at(static_cast<size_t>(qBound(0, syncFormIndex_, 3)));
    current_.x = 0;
    current_.y = 0.0;
    resetWidgets();
    syncFormCmBox->setEnabled(true);
    emitValue();
}

// This kind has no parameters, so x and y are zeroed and every parameter control stays disabled.
void TesterErrEdit::changeErrType_InvParity(bool checked)
{
    if (!checked)
        return;
    current_.detail = Tester::PARITY_INVERT;
    current_.x = 0;
    current_.y = 0.0;
    resetWidgets();
    emitValue();
}

void TesterErrEdit::changeSkip(bool checked)
{
    if (!checked)
        return;
    resetWidgets();
    skipBitnumber->setEnabled(true);
    current_.detail = Tester::SKIP;
    current_.x = 2 * skipBitnumber->value() - 2;
    emitValue();
}

void TesterErrEdit::changeLenDiff(int index)
{
    if (!reacting_ || index < 0 || index >= static_cast<int>(kLengthDetails.size()))
        return;
    current_.detail = kLengthDetails.at(static_cast<size_t>(index));
    emitValue();
}

void TesterErrEdit::changeSyncForm(int index)
{
    if (!reacting_ || index < 0 || index >= static_cast<int>(kSyncDetails.size()))
        return;
    syncFormIndex_ = index;
    current_.detail = kSyncDetails.at(static_cast<size_t>(index));
    emitValue();
}

// Sets the position alone. The kind is already SKIP, because the box is enabled only for that
// kind.
void TesterErrEdit::changeSkipBit(int value)
{
    if (!reacting_)
        return;
    current_.x = 2 * value - 2;
    emitValue();
}

// Serves both the bit number and the level list. The detail needs no setting, as these controls
// are enabled just for RECTIFY.
void TesterErrEdit::zeroCross()
{
    if (!reacting_)
        return;
    current_.x = 2 * noJumpSpBox->value() - 2;
    current_.high = noJumpCmBox->currentIndex() != 0;
    emitValue();
}

void TesterErrEdit::shift()
{
    if (!reacting_)
        return;
    // Direction decides the code, place decides x, and the rounded size becomes y. All are read
    // afresh, so it does not matter which control called.
    current_.detail = shiftDirection->currentIndex() != 0 ? Tester::SIGN_RIGHT : Tester::SIGN_LEFT;
    const int position = shiftJumpSpBox_Pos->value();
    switch (shiftCert->currentIndex()) {
    case kShiftInBitStart: current_.x = 2 * position - 2; break;
    case kShiftInSync: current_.x = kShiftInSyncX; break;
    default: current_.x = 2 * position - 1; break;
    }
    // The position box is usable again as soon as the place is a bit start or middle.
    shiftJumpSpBox_Pos->setEnabled(shiftCert->currentIndex() != kShiftInSync);
    current_.y = wholeSteps(shiftJumpSpBox_By->value());
    {
        // Puts the rounded size back into the box, so a typed 100 turns into 83.32. Without the
        // blocker this setValue would call the slot again and announce the value twice.
        const QSignalBlocker quiet(shiftJumpSpBox_By);
        shiftJumpSpBox_By->setValue(current_.y);
    }
    emitValue();
}

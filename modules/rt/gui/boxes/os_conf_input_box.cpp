/*
 * Keeps a column of flag boxes, the switch for the extended flags and a masked text of binary
 * digits in step with one AllConf. The record is the reference: a toggled box or a changed digit
 * is written there first, and the text is then rebuilt from it. The signals re-enter these slots,
 * because ticking a box emits toggled() and a new text emits textChanged(). The chain ends because
 * the inner pass finds the widgets and the record already equal, so the setters must keep storing
 * before they show.
 */
#include "modules/rt/gui/boxes/os_conf_input_box.h"

#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/boxes/stick_place.h"

#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

using C = AllConfDataController;

// One row per flag box, top to bottom.
struct Flag {
    // text and toolTip are marked with the context OSConfInputBox, the one tr() uses in this
    // class; under another context their translations would not be found.
    const char* text;
    const char* toolTip;
    bool (C::*get)() const;
    void (C::*set)(bool);
    // Serves both the box's toggled() signal and a typed digit, so both ways of changing a flag
    // run the same code.
    void (OSConfInputBox::*slot)(bool);
    bool extended; // settable only with "Расширенное ОС"
    const char* name;
};

// One index serves this table, flags_, FlagIndex and StickPlace::kDigitPositions. A row added or
// moved here has to be added or moved in all of them.
const Flag kFlags[OSConfInputBox::kFlagCount] = {
    {QT_TRANSLATE_NOOP("OSConfInputBox", "ОШС"), QT_TRANSLATE_NOOP("OSConfInputBox", "Ошибка в сообщении"),
     &C::errorInMessagev, &C::set_errorInMessagev, &OSConfInputBox::setErrorInMessage, true, "errorInMessage"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "ЗО"), QT_TRANSLATE_NOOP("OSConfInputBox", "Запрос обслуживания"),
     &C::serviceRequestv, &C::set_serviceRequestv, &OSConfInputBox::setServiceRequest, false, "serviceRequest"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "Р12"), QT_TRANSLATE_NOOP("OSConfInputBox", "Резерв 12"), &C::reserved12v, &C::set_reserved12v,
     &OSConfInputBox::setReserved12, true, "reserved12"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "Р13"), QT_TRANSLATE_NOOP("OSConfInputBox", "Резерв 13"), &C::reserved13v, &C::set_reserved13v,
     &OSConfInputBox::setReserved13, true, "reserved13"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "Р14"), QT_TRANSLATE_NOOP("OSConfInputBox", "Резерв 14"), &C::reserved14v, &C::set_reserved14v,
     &OSConfInputBox::setReserved14, true, "reserved14"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "ПГК"), QT_TRANSLATE_NOOP("OSConfInputBox", "Принята групповая команда"),
     &C::bcstRcvdv, &C::set_bcstRcvdv, &OSConfInputBox::setBcstRcvd, true, "bcstRcvd"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "АЗ"), QT_TRANSLATE_NOOP("OSConfInputBox", "Абонент занят"), &C::isBusyv, &C::set_isBusyv,
     &OSConfInputBox::setIsBusy, false, "busy"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "НА"), QT_TRANSLATE_NOOP("OSConfInputBox", "Неисправность абонента"),
     &C::subsystemFailv, &C::set_subsystemFailv, &OSConfInputBox::setSubsystemFail, false, "subsystemFail"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "ПУИ"), QT_TRANSLATE_NOOP("OSConfInputBox", "Принято управление интерфейсом"),
     &C::deviceControlAcceptedv, &C::set_deviceControlAcceptedv, &OSConfInputBox::setDeviceControlAccepted, false, "busControlAccepted"},
    {QT_TRANSLATE_NOOP("OSConfInputBox", "НОУ"), QT_TRANSLATE_NOOP("OSConfInputBox", "Неисправность ОУ"), &C::rtFailv, &C::set_rtFailv,
     &OSConfInputBox::setRTFail, false, "rtFail"},
};

// Box index of each flag by the setter it is written with (in the flags' table order).
enum FlagIndex { ErrorInMessage, ServiceRequest, Reserved12, Reserved13, Reserved14, BcstRcvd, Busy, SubsystemFail,
                 BusControlAccepted, RtFail };

// The order in which typed digits are taken: right to left.
constexpr FlagIndex kReadOrder[OSConfInputBox::kFlagCount] = {
    RtFail, BusControlAccepted, SubsystemFail, Busy, BcstRcvd, Reserved14, Reserved13, Reserved12, ServiceRequest,
    ErrorInMessage};

// In a mask, B accepts 0 or 1 and X accepts other characters too. The extended mask has its digits
// at positions 6, 8, 10-12 and 14-18; the plain one keeps only 8 and 15-18, and the text shows X
// at the rest, which the cursor logic passes over.
const QString kExtendedMask = QStringLiteral("XXXXX BXB BBB BBBBB");
const QString kPlainMask = QStringLiteral("XXXXX XXB XXX XBBBB");
const QString kAllClear = QStringLiteral("XXXXX 0X0 000 00000");
constexpr int kLineEditPadding = 2 * 2 + 1;

bool is_digit(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('1');
}

} // namespace

OSConfInputBox::OSConfInputBox(AllConf* conf, QWidget* parent) : QWidget(parent), conf_(conf)
{
    createWidgets(parent);
}

void OSConfInputBox::createWidgets(QWidget* parent)
{
    // The widgets are created without a parent; the layouts installed on the group and on the
    // parent adopt them.
    auto* group = new QGroupBox(tr("Флаги ОС"));
    group->setObjectName(QStringLiteral("statusFlagsGroup"));
    for (int i = 0; i < kFlagCount; ++i) {
        flags_[i] = new QCheckBox(tr(kFlags[i].text));
        flags_[i]->setToolTip(tr(kFlags[i].toolTip));
        flags_[i]->setObjectName(QLatin1String(kFlags[i].name));
    }
    extendedOS_ = new QCheckBox(tr("Расширенное ОС"));
    extendedOS_->setObjectName(QStringLiteral("extendedOS"));

    statusWord_ = new QLineEdit;
    statusWord_->setObjectName(QStringLiteral("statusWord"));
    statusWord_->setFrame(false);
    statusWord_->setInputMask(kExtendedMask);
    statusWord_->setText(kAllClear);
    QFont font(QStringLiteral("Courier New"));
    font.setItalic(false);
    statusWord_->setFont(font);
    statusWord_->setAlignment(Qt::AlignLeft);
    // The width of the mask text, plus the 2 pixels a line edit keeps on each side of its
    // text and one for the cursor: without them the text scrolls and the digits leave
    // their connectors.
    statusWord_->setFixedWidth(statusWord_->fontMetrics().horizontalAdvance(kExtendedMask) + kLineEditPadding);

    auto* boxColumn = new QVBoxLayout;
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    for (QCheckBox* box : flags_)
        boxColumn->addWidget(box);
    boxColumn->addWidget(extendedOS_);

    // Comes after the boxes and the field, because it is given both.
    stickPlace_ = new StickPlace(flags_, statusWord_);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(0);
    fieldRow->addWidget(statusWord_);
    auto* wordColumn = new QVBoxLayout;
    wordColumn->setContentsMargins(0, 0, 0, 0);
    wordColumn->setSpacing(0);
    wordColumn->addWidget(stickPlace_);
    wordColumn->addLayout(fieldRow);

    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->setSpacing(0);
    groupRow->addLayout(wordColumn);
    groupRow->addLayout(boxColumn);
    groupRow->addStretch();

    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    pageRow->addWidget(group);
    pageRow->addStretch();
    // The parent must not have a layout yet: Qt does not replace an installed layout with a second
    // one.
    auto* page = new QVBoxLayout(parent);
    page->addLayout(pageRow);
    page->addStretch();

    // Filled before the connections exist, so these first setChecked() and setText() calls run no
    // slot of this class.
    syncWidgets();

    connect(statusWord_, &QLineEdit::cursorPositionChanged, this, &OSConfInputBox::moveExtOSCursor);
    connect(statusWord_, &QLineEdit::textChanged, this, &OSConfInputBox::updateWidgetsFromExtOS);
    for (int i = 0; i < kFlagCount; ++i)
        connect(flags_[i], &QCheckBox::toggled, this, kFlags[i].slot);
    connect(extendedOS_, &QCheckBox::toggled, this, &OSConfInputBox::setExtendedOS);
    // QOverload<> picks the repaint() without arguments, and the signal's value is dropped.
    connect(conf_, &AllConfDataController::extendedOSv_changed, stickPlace_, QOverload<>::of(&QWidget::repaint));
}

void OSConfInputBox::syncWidgets()
{
    // Once connected, a box that changes here runs its slot, which only writes back the value just
    // read from the record.
    for (int i = 0; i < kFlagCount; ++i)
        flags_[i]->setChecked((conf_->*kFlags[i].get)());
    // Has to follow the loop: with the switch off it unticks the extended boxes, and a later fill
    // from the record could tick them again.
    setExtendedOS(conf_->extendedOSv());
    updateExtOSDisplay();
}

QWidget* OSConfInputBox::widgetAt(int index) const
{
    if (index == 0)
        return statusWord_;
    if (index == 1)
        return extendedOS_;
    if (index >= 2 && index < 2 + kFlagCount)
        return flags_[index - 2];
    return nullptr;
}

// The flag is stored before the box is ticked. If the box changes, toggled() calls this method
// again with the same values; that inner call finds the box already set and emits nothing more.
void OSConfInputBox::setFlag(int i, bool on)
{
    (conf_->*kFlags[i].set)(on);
    flags_[i]->setChecked(on);
    updateExtOSDisplay();
}

void OSConfInputBox::setDeviceControlAccepted(bool on)
{
    qDebug("%s: begin", Q_FUNC_INFO);
    setFlag(BusControlAccepted, on);
}

void OSConfInputBox::setIsBusy(bool on) { setFlag(Busy, on); }
void OSConfInputBox::setServiceRequest(bool on) { setFlag(ServiceRequest, on); }
void OSConfInputBox::setSubsystemFail(bool on) { setFlag(SubsystemFail, on); }
void OSConfInputBox::setRTFail(bool on) { setFlag(RtFail, on); }
void OSConfInputBox::setErrorInMessage(bool on) { setFlag(ErrorInMessage, on); }
void OSConfInputBox::setBcstRcvd(bool on) { setFlag(BcstRcvd, on); }
void OSConfInputBox::setReserved12(bool on) { setFlag(Reserved12, on); }
void OSConfInputBox::setReserved13(bool on) { setFlag(Reserved13, on); }
void OSConfInputBox::setReserved14(bool on) { setFlag(Reserved14, on); }

void OSConfInputBox::setExtendedOS(bool on)
{
    for (int i = 0; i < kFlagCount; ++i) {
        if (!kFlags[i].extended)
            continue;
        // Switching on only enables the box and leaves it unticked or ticked as it was; switching
        // off also unticks it.
        flags_[i]->setEnabled(on);
        // Through toggled, clearing the box clears the record's flag too.
        flags_[i]->setChecked(flags_[i]->isChecked() && on);
    }
    // Stored after the loop, so while boxes are being cleared the text is still rebuilt with the
    // old mask. The call at the end then changes mask and text together.
    conf_->set_extendedOSv(on);
    extendedOS_->setChecked(on);
    updateExtOSDisplay();
}

// Starts from the all-clear pattern and writes one digit per flag, so nothing of the field's
// former text survives.
void OSConfInputBox::updateExtOSDisplay()
{
    QString text = kAllClear;
    for (int i = 0; i < kFlagCount; ++i)
        text[StickPlace::kDigitPositions[i]] = (conf_->*kFlags[i].get)() ? QLatin1Char('1') : QLatin1Char('0');
    text[7] = QLatin1Char('X');

    const bool extended = conf_->extendedOSv();
    const QString& mask = extended ? kExtendedMask : kPlainMask;
    // Hides the extended digits behind X. With all flags clear the text goes from "XXXXX 0X0 000
    // 00000" to "XXXXX XX0 XXX X0000". Both replacements keep the length, so the other digits stay
    // in place.
    if (!extended) {
        text.replace(0, 8, QStringLiteral("XXXXX XX"));
        text.replace(10, 5, QStringLiteral("XXX X"));
    }
    // A new mask re-fits the old text and shifts its characters: that interim text must
    // not be read back as typed digits (it would flip flags in the record). The mask is set
    // only when it changes, since setting it moves the cursor.
    if (!statusWord_->inputMask().startsWith(mask)) {
        // Blocks signals only to the end of this block; the setText() below is meant to be heard.
        const QSignalBlocker quiet(statusWord_);
        statusWord_->setInputMask(mask);
    }
    // A changed text emits textChanged() and so starts updateWidgetsFromExtOS(), which finds each
    // digit equal to the record. It also sends the cursor to the end, which moveExtOSCursor()
    // answers.
    statusWord_->setText(text);
}

// Works on a copy of the shown text. Each slot called below rebuilds the field from the record, so
// if a paste changes two digits, the second would be overwritten by the first slot's rebuild
// before it was read.
void OSConfInputBox::updateWidgetsFromExtOS()
{
    const int cursor = statusWord_->cursorPosition();
    // The shown text keeps a deleted digit's place as a blank (text() would drop it and
    // shift every later digit onto the wrong flag).
    const QString shown = statusWord_->displayText();
    const bool extended = conf_->extendedOSv();
    for (FlagIndex i : kReadOrder) {
        // Without the switch these places show X, which is no answer about the flag.
        if (kFlags[i].extended && !extended)
            continue;
        const int position = StickPlace::kDigitPositions[i];
        // Anything but 1 counts as clear, including the blank left by a deleted digit.
        const bool typed = position < shown.size() && shown.at(position) == QLatin1Char('1');
        // The slot is taken from the table first: g++ 12 with -fsanitize=undefined calls a
        // member function pointer read from an indexed table through an index register it
        // never loaded (the call jumped through garbage in the sanitizer build).
        const auto slot = kFlags[i].slot;
        if (typed != (conf_->*kFlags[i].get)())
            (this->*slot)(typed);
    }
    // Needed even when no slot ran: deleting a 0 changes no flag but leaves a blank, which this
    // turns back into 0.
    updateExtOSDisplay();
    // The rebuild moved the cursor, so the place where the user was typing is restored.
    statusWord_->setCursorPosition(cursor);
}

// A move onto a place without a digit continues in the same direction to the next one. In "XXXXX
// 0X0 000 00000", going right from 8 to 9 ends at 10, and going left from 8 to 7 ends at 6. Where
// no digit follows, as from 6 to 5, the cursor returns to its old position.
void OSConfInputBox::moveExtOSCursor(int oldPos, int newPos)
{
    const QString text = statusWord_->displayText();
    // Also ends the recursion, since setCursorPosition() below emits this signal again. A jump
    // from 8 to the end is set back to 8, and that second move starts at the text's length and is
    // left alone.
    if (oldPos == text.size() || oldPos == newPos || (newPos < text.size() && is_digit(text.at(newPos))))
        return;
    int found = -1;
    if (newPos >= oldPos) {
        for (int p = newPos; p < text.size() && found < 0; ++p)
            if (is_digit(text.at(p)))
                found = p;
    } else {
        for (int p = qMin(newPos, text.size() - 1); p >= 0 && found < 0; --p)
            if (is_digit(text.at(p)))
                found = p;
    }
    const bool inside = found > 0 && found < text.size() - 1;
    const int maxLength = statusWord_->maxLength();
    if (found >= 0 && (inside || found == maxLength || oldPos == maxLength))
        statusWord_->setCursorPosition(found);
    else
        statusWord_->setCursorPosition(oldPos);
}

/*
 * Builds a group with the stack-size box and a column of option check boxes, and ties them to one
 * RTConf. A table row holds an option's text, accessors and object name, so building, filling and
 * connecting are loops over the same rows. A click goes straight to the record's setter, while the
 * stack size passes through updateCmdStackSize(), which turns the index into a code. Code that
 * changes an option uses the named slots, which store and show it; after a change made elsewhere
 * in the record, syncWidgets() brings the widgets up to date.
 */
#include "modules/rt/gui/boxes/rt_conf_input_box.h"

#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/boxes/cmd_stack_size_input_box.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

// One row per option, top to bottom: its text, the accessors of its field, and the
// object name of its check box (the record field it edits).
struct Option {
    // Marked with the context RTConfInputBox, so that tr() in this class finds its translation.
    const char* text;
    bool (RTConfDataController::*get)() const;
    void (RTConfDataController::*set)(bool);
    const char* name;
};

using C = RTConfDataController;
// The row number is an option's identity: the slots at the end of the file and
// kSeparateBcBuffersRow name rows by number. A row inserted at the top would make each of them act
// on the option before its own.
const Option kOptions[RTConfInputBox::kOptionCount] = {
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Перезаписывать ошибочные данные"), &C::rewriteErrorData_,
     &C::set_rewriteErrorData_, "rewriteErrorData"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Сбрасывать метку времени при синхронизации"), &C::resetTimeStamp_,
     &C::set_resetTimeStamp_, "resetTimeStamp"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Устанавливать метку времени при синхронизации"), &C::setTimestamp_,
     &C::set_setTimestamp_, "setTimestamp"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Сбрасывать запрос обслуживания"), &C::resetServiceRequest_,
     &C::set_resetServiceRequest_, "resetServiceRequest"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Считать неизвестные команды расширениями"), &C::unknownCommandsExtensions_,
     &C::set_unknownCommandsExtensions_, "unknownCommandsExtensions"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Игнорировать принятые данные, когда занят"), &C::ignoreRcvWhenBusy_,
     &C::set_ignoreRcvWhenBusy_, "ignoreRcvWhenBusy"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Игнорировать принятые данные для незаконных КС"), &C::ignoreRcvForForbidden_,
     &C::set_ignoreRcvForForbidden_, "ignoreRcvForForbidden"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Самотестирование, отражать в ОС"), &C::selftestInReplyWord_,
     &C::set_selftestInReplyWord_, "selftestInReplyWord"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Не передавать слово ВСК если занят"), &C::notTransmitVSKIfBusy_,
     &C::set_notTransmitVSKIfBusy_, "notTransmitBITWordIfBusy"},
    // Checked stores true, as the field is named, whatever the text says (see the header).
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Передавать слово данных КУ если занят"), &C::notTransmitDWIfBusy_,
     &C::set_notTransmitDWIfBusy_, "notTransmitDataWordIfBusy"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Отдельные буфера для групповых сообщений"), &C::separateBcBuffers_,
     &C::set_separateBcBuffers_, "separateBcBuffers"},
    {QT_TRANSLATE_NOOP("RTConfInputBox", "Внешнее слово ВСК"), &C::externalBitWord_, &C::set_externalBitWord_,
     "externalBitWord"},
};

constexpr int kSeparateBcBuffersRow = 10;
// The last entry of the size box, index 3, its largest stack.
constexpr int kRepairedStackCode = 0x6000;

} // namespace

RTConfInputBox::RTConfInputBox(RTConf* conf, QWidget* parent)
    : QGroupBox(tr("Оконечное устройство"), parent), conf_(conf)
{
    createWidgets();
}

void RTConfInputBox::createWidgets()
{
    // A code the box does not know merely shows as index 0 here. Nothing is stored, as
    // valueChanged() is connected further down; the repair is left to syncWidgets().
    cmdStackSizeBox_ = new CmdStackSizeInputBox(conf_->cmdStackSizev());
    cmdStackSizeBox_->setObjectName(QStringLiteral("cmdStackSizeBox"));
    for (int row = 0; row < kOptionCount; ++row) {
        options_[row] = new QCheckBox(tr(kOptions[row].text));
        options_[row]->setObjectName(QLatin1String(kOptions[row].name));
    }
    for (int row = 0; row < kOptionCount; ++row)
        options_[row]->setChecked((conf_->*kOptions[row].get)());

    // Installed on the group itself, this layout adopts the widgets, which were created without a
    // parent.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(cmdStackSizeBox_);
    for (QCheckBox* box : options_)
        column->addWidget(box);

    connect(cmdStackSizeBox_, &CmdStackSizeInputBox::valueChanged, this, &RTConfInputBox::updateCmdStackSize);
    // clicked() reports only the user's clicks, so the setChecked() calls in syncWidgets() and
    // setOption() do not store the flag again.
    for (int row = 0; row < kOptionCount; ++row)
        connect(options_[row], &QCheckBox::clicked, conf_, kOptions[row].set);
}

void RTConfInputBox::syncWidgets()
{
    for (int row = 0; row < kOptionCount; ++row)
        options_[row]->setChecked((conf_->*kOptions[row].get)());
    // An invalid code is repaired before it is shown: showing it first would select
    // index 0, and that selection would reach the record as 0x0000.
    if (!CmdStackSizeInputBox::isValidCode(conf_->cmdStackSizev()))
        conf_->set_cmdStackSizev(kRepairedStackCode);
    // If the index changes, updateCmdStackSize() stores the same code once more. A record with
    // 0x1234 is first repaired to 0x6000, then index 3 is selected and 0x6000 written again.
    cmdStackSizeBox_->setValue(conf_->cmdStackSizev());
}

void RTConfInputBox::updateCmdStackSize(int index)
{
    // valueChanged() carries an index, not a code: 2 is stored as 0x4000, and -1, an empty
    // selection, as 0x0000.
    conf_->set_cmdStackSizev(CmdStackSizeInputBox::codeAtIndex(index));
}

// Works on a disabled box too, since setChecked() does not depend on the enabled state.
void RTConfInputBox::setOption(int row, bool on)
{
    (conf_->*kOptions[row].set)(on);
    options_[row]->setChecked(on);
}

void RTConfInputBox::setRewriteErrorData(bool on) { setOption(0, on); }
void RTConfInputBox::setResetTimeStamp(bool on) { setOption(1, on); }
void RTConfInputBox::setSetTimestamp(bool on) { setOption(2, on); }
void RTConfInputBox::setResetServiceRequest(bool on) { setOption(3, on); }
void RTConfInputBox::setUnknownCommandsExtensions(bool on) { setOption(4, on); }
void RTConfInputBox::setIgnoreRcvWhenBusy(bool on) { setOption(5, on); }
void RTConfInputBox::setIgnoreRcvForForbidden(bool on) { setOption(6, on); }
void RTConfInputBox::setSelftestInReplyWord(bool on) { setOption(7, on); }
void RTConfInputBox::setNotTransmitVSKIfBusy(bool on) { setOption(8, on); }
void RTConfInputBox::setNotTransmitDWIfBusy(bool on) { setOption(9, on); }
void RTConfInputBox::setSeparateBcBuffers(bool on) { setOption(kSeparateBcBuffersRow, on); }
void RTConfInputBox::setExternalBitWord(bool on) { setOption(11, on); }

void RTConfInputBox::setSeparateBcBuffersEnabled(bool enabled)
{
    // Only greys the box out or frees it. The stored option and the tick stay as they are, and
    // syncWidgets() does not touch the enabled state.
    options_[kSeparateBcBuffersRow]->setEnabled(enabled);
}

/*
 * Edits a 16-bit command word through widgets that each show some of its bits. The word itself
 * lives in word_; a user's edit replaces only its own bits there, refreshes the other widgets that
 * depend on those bits, and emits the whole word. In the other direction setValue() stores a word
 * and spreads it over all the widgets.
 */
#include "shared/gui/cmd_word_fields_edit.h"

namespace {

int subaddress_of(quint16 word)
{
    return (word >> 5) & 0x1F;
}

bool is_mode_marker(int subaddress)
{
    return subaddress == 0 || subaddress == 31;
}

} // namespace

CmdWordFieldsEdit::CmdWordFieldsEdit(QWidget* parent) : QWidget(parent)
{
    init(0);
}

void CmdWordFieldsEdit::init(quint16 word)
{
    // setupUi() creates the widgets, so it must precede setValue(). The connections come last,
    // after the first word has been shown.
    setupUi(this);
    setValue(word);
    setMinimumSize(minimumSizeHint());
    connect(rtAddressEdit, &Num5BitEdit::valueEdited, this, &CmdWordFieldsEdit::rtAddressModified);
    connect(subAddressEdit, &Num5BitEdit::valueEdited, this, &CmdWordFieldsEdit::subAddressModified);
    connect(dataCntEdit, &Num5BitEdit::valueEdited, this, &CmdWordFieldsEdit::dataCntModified);
    // Qt emits clicked and activated for user actions, not for setChecked() or setCurrentIndex(),
    // so the refreshes made by the slots do not call them again.
    connect(modeCmdChBox, &QCheckBox::clicked, this, &CmdWordFieldsEdit::modeCmdChBox_clicked);
    connect(modeCmdWithDataChBox, &QCheckBox::clicked, this, &CmdWordFieldsEdit::modeCmdWithDataChBox_clicked);
    connect(trCmBox, QOverload<int>::of(&QComboBox::activated), this, &CmdWordFieldsEdit::trCmBox_activated);
    connect(modeCmdCmBox, QOverload<int>::of(&QComboBox::activated), this,
            &CmdWordFieldsEdit::modeCmdCmBox_activated);
}

void CmdWordFieldsEdit::showModeMarker(bool mode)
{
    modeCmdChBox->setChecked(mode);
    dataCntEdit->setEnabled(!mode);
    modeCmdWithDataChBox->setEnabled(mode);
    modeCmdCmBox->setEnabled(mode);
}

void CmdWordFieldsEdit::showLowBits()
{
    const int low = word_ & 0x1F;
    // The same five bits are shown three ways: 0x11 appears as count 17, a checked data box and
    // mode entry 17.
    dataCntEdit->setValue(low == 0 ? 32 : low);
    modeCmdWithDataChBox->setChecked((low & 0x10) != 0);
    modeCmdCmBox->setCurrentIndex(low);
}

void CmdWordFieldsEdit::setValue(quint16 word)
{
    word_ = word;
    rtAddressEdit->setValue(word >> 11);
    trCmBox->setCurrentIndex((word >> 10) & 1);
    subAddressEdit->setValue(subaddress_of(word));
    showModeMarker(is_mode_marker(subaddress_of(word)));
    showLowBits();
}

void CmdWordFieldsEdit::rtAddressModified(int address)
{
    // Keeps bits 10-0 and replaces the top five: address 5 in a zero word gives 0x2800.
    word_ = quint16((word_ & 0x07FF) | (address << 11));
    emit valueModified(word_);
}

void CmdWordFieldsEdit::trCmBox_activated(int index)
{
    word_ = quint16((word_ & 0xFBFF) | (index << 10));
    emit valueModified(word_);
}

void CmdWordFieldsEdit::subAddressModified(int subaddress)
{
    word_ = quint16((word_ & 0xFC1F) | (subaddress << 5));
    showModeMarker(is_mode_marker(subaddress));
    emit valueModified(word_);
}

void CmdWordFieldsEdit::modeCmdChBox_clicked(bool checked)
{
    // Compared with the word, not the box: subaddress 0 is already a marker, so checking the box
    // then leaves it at 0.
    const bool mode = is_mode_marker(subaddress_of(word_));
    if (checked && !mode) {
        word_ |= 0x03E0; // subaddress 31
        subAddressEdit->setValue(31);
    } else if (!checked && mode) {
        word_ = quint16((word_ & 0xFC1F) | 0x0020); // subaddress 1, not the one before
        subAddressEdit->setValue(1);
    } else {
        return;
    }
    showModeMarker(checked);
    emit valueModified(word_);
}

void CmdWordFieldsEdit::dataCntModified(int count)
{
    // The count field is not rewritten here, as it is the one being edited; the two mode widgets
    // follow it even while disabled.
    word_ = quint16((word_ & 0xFFE0) | (count & 0x1F)); // 32 gives 0
    modeCmdWithDataChBox->setChecked((count & 0x10) != 0);
    modeCmdCmBox->setCurrentIndex(count & 0x1F);
    emit valueModified(word_);
}

void CmdWordFieldsEdit::modeCmdWithDataChBox_clicked(bool checked)
{
    // Only bit 4 changes, so checking the box on code 2 selects code 18, and the count shows 18
    // too.
    word_ = checked ? quint16(word_ | 0x10) : quint16(word_ & ~0x10);
    showLowBits();
    emit valueModified(word_);
}

void CmdWordFieldsEdit::modeCmdCmBox_activated(int code)
{
    // The list index is used directly as the mode code, so the entries must stand in code order
    // from 0.
    word_ = quint16((word_ & 0xFFE0) | code);
    showLowBits();
    emit valueModified(word_);
}

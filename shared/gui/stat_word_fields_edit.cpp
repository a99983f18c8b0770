/*
 * Splits a 16-bit word over an address editor and the flag boxes and puts it together again from
 * user edits. word_ holds the truth: setValue() replaces it and redraws the children, while an
 * edit changes only its own bits of word_ and then emits the result. The children are never read
 * back to rebuild the word.
 */
#include "shared/gui/stat_word_fields_edit.h"

StatWordFieldsEdit::StatWordFieldsEdit(QWidget* parent) : QWidget(parent)
{
    init(0);
}

void StatWordFieldsEdit::init(quint16 word)
{
    setupUi(this);
    setValue(word);
    setMinimumSize(minimumSizeHint());
    connect(rtAddressEdit, &Num5BitEdit::valueEdited, this, &StatWordFieldsEdit::rtAddressModified);
    // The boxes report through clicked, which setChecked() does not raise, so setValue() cannot
    // come back here as a user edit.
    connect(errorChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::errorChBox_clicked);
    connect(instrChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::instrChBox_clicked);
    connect(srvReqChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::srvReqChBox_clicked);
    connect(reserv1ChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::reserv1ChBox_clicked);
    connect(reserv2ChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::reserv2ChBox_clicked);
    connect(reserv3ChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::reserv3ChBox_clicked);
    connect(broadcastChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::broadcastChBox_clicked);
    connect(busyChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::busyChBox_clicked);
    connect(subsysChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::subsysChBox_clicked);
    connect(dynBCAcceptChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::dynBCAcceptChBox_clicked);
    connect(terminalChBox, &QCheckBox::clicked, this, &StatWordFieldsEdit::terminalChBox_clicked);
}

QCheckBox* StatWordFieldsEdit::flagBox(int bit) const
{
    // The position in this array is the bit number, so the order must match the numbers passed to
    // setFlag(). The index is not checked and must be 0 to 10.
    QCheckBox* const boxes[] = {terminalChBox, dynBCAcceptChBox, subsysChBox,  busyChBox,
                                broadcastChBox, reserv3ChBox,    reserv2ChBox, reserv1ChBox,
                                srvReqChBox,   instrChBox,       errorChBox};
    return boxes[bit];
}

void StatWordFieldsEdit::setValue(quint16 word)
{
    word_ = word;
    // 0x2C01 gives address 5 here, and the loop checks the boxes of bits 10 and 0.
    rtAddressEdit->setValue(word >> 11);
    for (int bit = 0; bit <= 10; ++bit)
        flagBox(bit)->setChecked((word >> bit) & 1);
}

void StatWordFieldsEdit::rtAddressModified(int address)
{
    // Keeps the eleven flag bits and replaces the address: 0x2C01 with address 3 becomes 0x0401 |
    // 0x1800 = 0x1C01.
    word_ = quint16((word_ & 0x07FF) | (address << 11));
    emit valueModified(word_);
}

void StatWordFieldsEdit::setFlag(int bit, bool set)
{
    word_ = set ? quint16(word_ | (1u << bit)) : quint16(word_ & ~(1u << bit));
    emit valueModified(word_);
}

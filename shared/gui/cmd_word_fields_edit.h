#pragma once
// A command word shown as its fields: terminal address (bits 15-11), transmit/receive
// (bit 10), subaddress or mode-command marker (bits 9-5: 0 and 31 mark a mode command) and
// data word count (0 means 32) or mode code (bits 4-0). Every user edit emits the whole word.

#include "ui_cmd_word_fields_edit.h"

#include <QWidget>

class CmdWordFieldsEdit : public QWidget, private Ui_CmdWordFieldsEdit {
    Q_OBJECT
    Q_PROPERTY(quint16 value READ value WRITE setValue)

public:
    explicit CmdWordFieldsEdit(QWidget* parent = nullptr);

    quint16 value() const { return word_; }

signals:
    // After every change the user makes in a field, also when the word did not change.
    void valueModified(quint16 word);

public slots:
    // Shows the word in every field; emits nothing.
    void setValue(quint16 word);

private slots:
    void rtAddressModified(int address);
    void trCmBox_activated(int index);
    void subAddressModified(int subaddress);
    void modeCmdChBox_clicked(bool checked);
    void dataCntModified(int count);
    void modeCmdWithDataChBox_clicked(bool checked);
    void modeCmdCmBox_activated(int code);

private:
    void init(quint16 word);
    // Enables the count or the mode widgets by the marker and checks the marker box.
    void showModeMarker(bool mode);
    // The count, the "with data" box and the mode code from bits 4-0.
    void showLowBits();

    quint16 word_ = 0;
};

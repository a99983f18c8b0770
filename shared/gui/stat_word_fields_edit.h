#pragma once
// A status word shown as its terminal address (bits 15-11) and eleven flag boxes (bits 10-0).
// Every user edit emits the whole word.

#include "ui_stat_word_fields_edit.h"

#include <QWidget>

class StatWordFieldsEdit : public QWidget, private Ui_StatWordFieldsEdit {
    Q_OBJECT
    Q_PROPERTY(quint16 value READ value WRITE setValue)

public:
    explicit StatWordFieldsEdit(QWidget* parent = nullptr);

    quint16 value() const { return word_; }

signals:
    void valueModified(quint16 word);

public slots:
    void setValue(quint16 word); // emits nothing

private slots:
    void rtAddressModified(int address);
    void errorChBox_clicked(bool checked) { setFlag(10, checked); }
    void instrChBox_clicked(bool checked) { setFlag(9, checked); }
    void srvReqChBox_clicked(bool checked) { setFlag(8, checked); }
    void reserv1ChBox_clicked(bool checked) { setFlag(7, checked); }
    void reserv2ChBox_clicked(bool checked) { setFlag(6, checked); }
    void reserv3ChBox_clicked(bool checked) { setFlag(5, checked); }
    void broadcastChBox_clicked(bool checked) { setFlag(4, checked); }
    void busyChBox_clicked(bool checked) { setFlag(3, checked); }
    void subsysChBox_clicked(bool checked) { setFlag(2, checked); }
    void dynBCAcceptChBox_clicked(bool checked) { setFlag(1, checked); }
    void terminalChBox_clicked(bool checked) { setFlag(0, checked); }

private:
    void init(quint16 word);
    void setFlag(int bit, bool set);
    // The flag boxes by bit number, bit 0 first.
    QCheckBox* flagBox(int bit) const;

    quint16 word_ = 0;
};

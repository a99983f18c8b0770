#pragma once
// Binds the mode-command page of the RT window (its widgets belong to the window form)
// to the AllConf of the configuration: two legality check boxes per mode command (with
// subaddress field 0 and 31) and the eight data-word fields. A click on a legality box
// goes straight to the controller's set slot, so filling the boxes from code never writes
// the record; the box's own set slots are the entry points for code. The two words the
// terminal sends are typed in hexadecimal; the six it received are only shown.

#include "modules/rt/config/conf_fields.h"

#include <QObject>

#include <array>

class AllConf;
class QCheckBox;
class QLineEdit;

class CtrlCmdConfInputBox : public QObject {
    Q_OBJECT

public:
    static constexpr int kCommandCount = 15;
    static constexpr int kWordCount = 8;
    // Entries of the widget array: 0..14 the column-"00" boxes, 15 and 16 unread,
    // 17..31 the column-"31" boxes, 32..39 the data-word fields in this order:
    enum Word { SendVectWord, SendVSK, Sync, BlockGTransmitter, UnblockGTransmitter, SyncBC, BlockGTransmitterBC,
                UnblockGTransmitterBC };
    static constexpr int kFirst31 = 17;
    static constexpr int kFirstWord = 32;
    static constexpr int kWidgetCount = 40;

    // `conf` is not owned and must outlive the box; the widgets (copied from `widgets`,
    // which the caller keeps) are the form's.
    CtrlCmdConfInputBox(AllConf* conf, QWidget* const widgets[kWidgetCount], QObject* parent = nullptr);

    // Shows the record's legality flags and data words; writes nothing.
    void syncWidgets();

    // The text a data-word field shows for `value`: upper-case hex without leading zeros.
    static QString wordText(uint value);

private slots:
    void updateSendVectWordval_();
    void updateSendVSKval_();
    void updateSyncvalLineEdit(uint value);
    void updateBlockGTransmittervalLineEdit(uint value);
    void updateUnblockGTransmittervalLineEdit(uint value);
    void updateSyncvalBCLineEdit(uint value);
    void updateBlockGTransmittervalBCLineEdit(uint value);
    void updateUnblockGTransmittervalBCLineEdit(uint value);

public slots:
    // Shows `other`'s mode commands and takes them into this box's record without a signal.
    void set(const AllConf& other);

#define RT_BOX_LEGALITY_SLOT_00(Y, code, answer, stem, Stem, field00, field31) void set##Stem(bool legal);
#define RT_BOX_LEGALITY_SLOT_31(Y, code, answer, stem, Stem, field00, field31) void set##Stem##_1(bool legal);
    RT_MODE_CODES(RT_BOX_LEGALITY_SLOT_00, -)
    RT_MODE_CODES(RT_BOX_LEGALITY_SLOT_31, -)
#undef RT_BOX_LEGALITY_SLOT_00
#undef RT_BOX_LEGALITY_SLOT_31

    void setSendVectWordval(uint value);
    void setSendVSKval(uint value);
    void setSyncval(uint value);
    void setBlockGTransmitterval(uint value);
    void setUnblockGTransmitterval(uint value);
    void setSyncvalBC(uint value);
    void setBlockGTransmittervalBC(uint value);
    void setUnblockGTransmittervalBC(uint value);

protected:
    // Ends the editing of a typed word that the field's four-digit mask does not accept.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bindWidgets(QWidget* const widgets[kWidgetCount]);
    // Stores `value` in word `word` through the controller, then shows it.
    void setWord(Word word, uint value);
    void showWord(Word word, uint value);
    // The typed value of an editable field: its hex text, 0 when empty or unreadable.
    uint typedWord(Word word) const;

    AllConf* conf_;
    std::array<QCheckBox*, kCommandCount> legal00_{};
    std::array<QCheckBox*, kCommandCount> legal31_{};
    std::array<QLineEdit*, kWordCount> words_{};
};

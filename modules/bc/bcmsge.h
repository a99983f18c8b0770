#pragma once
// The BC window's editor of the selected frame message: its kind, terminal addresses with
// their broadcast switches, subaddresses, word count, data words, and for mode commands the
// mode code, its subaddress (0 or 31) and its data word. It keeps its own copy of every value,
// brings every typed or picked value into range at once (the field shows the value kept),
// rebuilds the message on request (editee) and announces each user change (editeeChanged).
//
// Loading a message (setEditee) never changes it: editee() gives the loaded words back until
// the user edits, and loading sends no editeeChanged().

#include "modules/bc/msg_words.h"

#include "ui_bcmsge.h"

#include <QWidget>

#include <array>
#include <memory>

class HexEditor;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
struct ModeCodeDesc;

// A terminal-address field with its broadcast box: line edit, pad button, check box.
struct RtAddrField {
    QCheckBox* box = nullptr;
    QLineEdit* edit = nullptr;
    QToolButton* button = nullptr;

    // Builds the three widgets in `parent` at row y; `name` prefixes their object names.
    void create(QWidget* parent, int y, const QString& name);
    // Checks the box; the address cannot be edited while it is checked.
    void setBroadcast(bool on);
    void setAddress(int address);
    void setBroadcastAddress();
    void set(bool broadcast, int address);
};

class BcMsgEditor : public QWidget, private Ui::BcMsgEditorForm {
    Q_OBJECT

public:
    BcMsgEditor(QWidget* parent, int kind);
    ~BcMsgEditor() override;

    // Shows the message's words.
    void setEditee(const bc::MsgWords& words);
    // A new record built from the editor's values.
    std::unique_ptr<bc::MsgWords> editee() const;

    bc::MsgKind kind() const { return kind_; }
    HexEditor* wordEditor() const { return hexed_; }

signals:
    void editeeChanged();

public slots:
    // Address 31 becomes an ordinary address (disabled) or the broadcast address again.
    void setBroadcastDisabled(bool disabled);
    // Subaddress offered for new mode commands: 31 (non-zero) or 0; from the next setEditee.
    void setDefaultModeSa(int nonZero);

private slots:
    void hexedChanged();
    void on_changeMsgFormatBtn_clicked();
    void on_srvCmd_b_clicked();
    void on_txRt_b_clicked();
    void on_rxSa_b_clicked();
    void on_txSa_b_clicked();
    void on_wc_btn_clicked();
    void rxRt_popup_btn_clicked();
    void srvRt_popup_btn_clicked();
    void rxrt_bcast_toggled(bool on);
    void svrt_bcast_toggled(bool on);
    void mode_changed(int index);
    void wc_edit_end();
    void rxsa_edit_end();
    void txsa_edit_end();
    void rxrt_edit_end();
    void txrt_edit_end();
    void svrt_edit_end();
    void svdw_edit_end();

private:
    void setFormat(bc::MsgKind kind, bool loading = false);
    void selectModeCode(const ModeCodeDesc* row);
    void showModeCode();
    void setWordCount(int n);
    bool fixRtRtClash(bool transmitEdited);
    void attachWords();
    // The field of the current kind that carries the broadcast box.
    RtAddrField& kindField() { return kind_ == bc::ModeCommand ? srvField_ : rxField_; }
    int addressLimit() const { return broadcastDisabled_ ? 31 : 30; }
    int clampedAddress(const QString& text) const;
    // Stores an address typed or picked into a field; true when it changed.
    bool storeAddress(quint8& target, int value, QLineEdit* edit);
    bool storeSubaddress(quint8& target, const QString& text, QLineEdit* edit);
    int askNumber(QLineEdit* edit, int mode, int current);
    void applyBroadcastRule();

    bool updating_ = true;
    bool broadcastDisabled_ = false;
    bc::MsgKind kind_ = bc::BcToRt;
    const ModeCodeDesc* modeCode_ = nullptr;
    int modeCodeValue_ = -1; // the mode code, also one the table does not know; -1 none yet
    int modeTr_ = 1;         // T/R bit the mode command is sent with
    bool broadcast_ = false;
    quint8 address_ = 0;
    quint8 transmitAddress_ = 0;
    quint8 subaddress_ = 1;
    quint8 transmitSubaddress_ = 1;
    quint16 modeDataWord_ = 0;
    quint8 wordCountField_ = 1;
    quint8 wordCount_ = 1;
    bool modeSa31_ = true;
    // Shared with the word editor, which holds it weakly.
    std::shared_ptr<std::array<quint16, 32>> data_ = std::make_shared<std::array<quint16, 32>>();

    RtAddrField rxField_;
    RtAddrField srvField_;
    HexEditor* hexed_ = nullptr;
    QPushButton* apply_ = nullptr;
};

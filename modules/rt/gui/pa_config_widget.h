#pragma once
// The editor of the subaddress table: not a widget itself, it builds the 96 subaddress
// buttons inside the RT window's frame_Buffers and binds the form's word-count rule,
// busy, address, subaddress, buffer-type, fill and data-word widgets to the table. Its
// changes leave through PAConfig's signals of the same names, which the running terminal
// listens to; the terminal answers through PAConfig's setHEReadonly/setHEBuffer.

#include <QButtonGroup>
#include <QObject>

#include <memory>

class AllConf;
class BigNumPad;
class ComConfController;
class HexEditor;
class HexEditorPanel;
class PAConfig;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QToolButton;
class RTConf;
class miniButton;

class PAConfigWidget : public QObject {
    Q_OBJECT

public:
    // The form widgets handed over, in this order.
    enum FormWidget {
        rb_WC_any_, rb_WC_exactly_, rb_WC_from_, rb_WC_given_, le_WC_exactly_, le_WC_from_, le_WC_to_,
        bt_WC_busy_, cb_busy_, frame_Buffers_, label_PAState_, CallRTNumPad_, EditRT_, CallRTNumPad2_,
        EditRT2_, CallPANumPad_, EditPA_, comboBufType_, hexEditorPanel_, bt_FakeApply_, RTNumberLabel1_,
        RTNumberLabel2_, kFormWidgets
    };

    // Resets the table to the editor's defaults (every subaddress illegal, rule 0, counts
    // 32 / 1..32, buffers cleared). `widgets` holds kFormWidgets pointers (the caller keeps
    // the array); `parent` (the RT window) also owns the word-count pad.
    PAConfigWidget(ComConfController* comConf, AllConf* allConf, RTConf* rtConf, PAConfig* paConfig,
                   HexEditor* hexEditor1, HexEditor* hexEditor2, QWidget** widgets, QWidget* parent);
    ~PAConfigWidget() override;

    // Every button from the table (look, busy look, checked mark), the broadcast buffers,
    // the address and the current subaddress: after the configuration was replaced.
    void refresh();
    // The terminal starts (true) or stops (false).
    void setRunning(bool running);
    bool isRunning() const { return running_; }
    // Sets the RT address (the controller tells only a change), shows it, and emits
    // rtAddrChanged(a) in every case.
    void applyRTAddr(int a);
    // The button of a subaddress index (null outside 0..95).
    miniButton* button(int pa) const;

    BigNumPad* numPad = nullptr;

signals:
    void viewChanged(int pa, bool legal);
    void wordCountChanged(int pa);
    void rtAddrChanged(int address);

public slots:
    void updateWidgetView();
    // A click on a subaddress button (after Qt toggled its checked mark).
    void changeState(int pa);
    // Legality and checked mark; no repaint, no signal.
    void setState(int pa, bool newstate);
    // Selects a subaddress (SA 1..30 only).
    void setcurPA(int n);

private slots:
    void separateBcBuffers(bool on);
    void restore_wpad(bool);
    void updateConfig();
    void CallRTNumPad();
    void CallRTNumPad2();
    void CallPANumPad();
    void setRTAddrW();
    void setRTAddrW2();
    void setRTAddrCC();
    void setCurPAW();
    void colorPA(int pa);
    void colorCurPA();
    void he_FillRand();
    void he_FillSeq(int start, int step);
    void setHEReadonly(bool readonly);
    void setHEBuffer(int pa, int buf, int wordnum);
    void setHEUnModified();

private:
    // Both editors show `count` words of the data of pa.
    void showWords(int pa, int count);
    // The transmit-editing rule for the current subaddress.
    void applyTransmitRule();
    void askRTAddr(QToolButton* under);
    void setRTAddrFrom(QLineEdit* field);
    int maxRTAddr() const;
    // The look of a legal or illegal subaddress from the table.
    int lookOf(int pa) const;

    HexEditor* hexEditor1;
    HexEditor* hexEditor2;
    AllConf* allConf;
    RTConf* rtConf;
    PAConfig* paConfig;
    ComConfController* comConf;

    QWidget* frame_Buffers;
    QGroupBox* gBox_RX;
    QGroupBox* gBox_TX;
    QGroupBox* gBox_BC;
    QGroupBox* gBox_FakeBC;
    QRadioButton* rb_WC_any;
    QRadioButton* rb_WC_exactly;
    QRadioButton* rb_WC_from;
    QRadioButton* rb_WC_given;
    QLineEdit* le_WC_exactly;
    QLineEdit* le_WC_from;
    QLineEdit* le_WC_to;
    QPushButton* bt_WC_busy;
    QCheckBox* cb_busy;
    QLabel* label_PAState;
    QToolButton* CallRTNumPadButton;
    QLineEdit* EditRT;
    QToolButton* CallRTNumPad2Button;
    QLineEdit* EditRT2;
    QToolButton* CallPANumPadButton;
    QLineEdit* EditPA;
    QComboBox* comboBufType;
    HexEditorPanel* hexEditorPanel;
    QPushButton* bt_FakeApply;
    QLabel* RTNumberLabel1;
    QLabel* RTNumberLabel2;

    QButtonGroup groups[3];
    bool running_ = false;
    // The editors hold the table's rows through weak references tied to this anchor: they
    // let go of the rows when the editor goes.
    std::shared_ptr<int> rowsAnchor_;
};

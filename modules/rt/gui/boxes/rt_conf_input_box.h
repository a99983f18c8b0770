#pragma once
// The group "Оконечное устройство": the command-stack size and twelve on/off options of
// the terminal, edited in its RTConf. A user's click goes straight to the controller's
// set slot (so filling the widgets from code never writes the record); the box's own
// set slots are the entry points for code and update both the record and the widget.
//
// Option 10, "Передавать слово данных КУ если занят", stores its state unchanged in
// notTransmitDataWordIfBusy although its text and the field name disagree: stored
// configuration files rely on this meaning.

#include <QGroupBox>

#include <array>

class CmdStackSizeInputBox;
class QCheckBox;
class RTConf;

class RTConfInputBox : public QGroupBox {
    Q_OBJECT

public:
    static constexpr int kOptionCount = 12;

    // `conf` is not owned and must outlive the box.
    explicit RTConfInputBox(RTConf* conf, QWidget* parent = nullptr);

    // Shows the record's values; an invalid stack-size code becomes 0x6000.
    void syncWidgets();

    // The check box of option `row` (0..11, top to bottom).
    QCheckBox* optionBox(int row) const { return options_.at(row); }
    CmdStackSizeInputBox* cmdStackSizeBox() const { return cmdStackSizeBox_; }

private slots:
    void updateCmdStackSize(int index);

public slots:
    void setRewriteErrorData(bool on);
    void setResetTimeStamp(bool on);
    void setSetTimestamp(bool on);
    void setResetServiceRequest(bool on);
    void setUnknownCommandsExtensions(bool on);
    void setIgnoreRcvWhenBusy(bool on);
    void setIgnoreRcvForForbidden(bool on);
    void setSelftestInReplyWord(bool on);
    void setNotTransmitVSKIfBusy(bool on);
    void setNotTransmitDWIfBusy(bool on);
    void setSeparateBcBuffers(bool on);
    void setExternalBitWord(bool on);
    // Greys out (or enables) the separate-broadcast-buffers box only.
    void setSeparateBcBuffersEnabled(bool enabled);

private:
    void createWidgets();
    // Stores `on` in option `row` through the controller, then shows it.
    void setOption(int row, bool on);

    RTConf* conf_;
    CmdStackSizeInputBox* cmdStackSizeBox_ = nullptr;
    std::array<QCheckBox*, kOptionCount> options_{};
};

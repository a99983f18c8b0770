#pragma once
// The group box "Параметры общего назначения" through which the user edits a communication
// configuration. It never writes the record itself: every user edit calls a setter of the
// controller it owns, and every rebinding of the controller makes the box copy the record
// back into its widgets. A value outside the boxes' tables (from a file) shows no selection
// and leaves the record as it is.

#include "framework/core/com_conf_controller.h"

#include <QGroupBox>

class FreqInputBox;
class QCheckBox;
class RamUseInputBox;
class TimeoutInputBox;
class TimeQuantInputBox;

class ComConfInputBox : public QGroupBox {
    Q_OBJECT
public:
    // Edits `conf` (kept alive by the caller while bound), or the controller's own record.
    explicit ComConfInputBox(ComConf* conf, QWidget* parent = nullptr);
    explicit ComConfInputBox(QWidget* parent = nullptr);

    ComConfController& controller() { return controller_; }
    // The text of the time-out entry last chosen.
    QString timeoutText() const;
    void setRamUseEnabled(bool enabled);
    void setGroupMsgsEnabled(bool enabled);

public slots:
    // Binds another record (null: the controller's own); the widgets follow it.
    void set(ComConf* conf);
    // Copies the bound record into the widgets; sets nothing in the record, throws nothing.
    void syncWidgets();

private:
    void createWidgets();

    FreqInputBox* freqBox_ = nullptr;
    RamUseInputBox* ramUseBox_ = nullptr;
    QCheckBox* check2usecChBox_ = nullptr;
    TimeQuantInputBox* timeQuantBox_ = nullptr;
    TimeoutInputBox* timeoutBox_ = nullptr;
    QCheckBox* notUseGroupMsgsChBox_ = nullptr;
    QCheckBox* externalPowerChBox_ = nullptr;
    ComConfController controller_;
};

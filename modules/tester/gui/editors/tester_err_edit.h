#pragma once
// The editor of the fault one generated word carries: six kinds, each with its own
// parameter controls. setValue shows a fault without emitting; every change the user makes
// is announced by valueChanged. Showing "no fault" (detail 0) brings back the last fault
// shown or emitted and announces it, so switching a word's error on offers the fault used last.
//
// A fault the editor does not offer (details 17-19 or out of 0-28, e.g. from a file) is kept
// as the value but cannot be edited: every control is disabled until a fault it offers is shown.

#include "modules/tester/model/error_def_widget.h"

#include "ui_tester_err_edit.h"

#include <QMetaType>
#include <QWidget>

class TesterErrEdit : public QWidget, public Ui_TesterErrEdit {
    Q_OBJECT

public:
    explicit TesterErrEdit(QWidget* parent = nullptr);

    // True for the fault codes the editor can show and produce: 0-16, 20-28.
    static bool offers(int detail);
    // The value on show.
    Tester::ErrorDefWidget value() const { return current_; }
    // False while a fault the editor does not offer is shown.
    bool showsEditable() const { return editable_; }

signals:
    void valueChanged(Tester::ErrorDefWidget value);

public slots:
    void setValue(Tester::ErrorDefWidget value);

private slots:
    void changeErrType_Length(bool checked);
    void changeErrType_SigLevelNoJump(bool checked);
    void changeErrType_ShiftJump(bool checked);
    void changeErrType_SyncForm(bool checked);
    void changeErrType_InvParity(bool checked);
    void changeLenDiff(int index);
    void changeSyncForm(int index);
    void changeSkip(bool checked);
    void changeSkipBit(int value);
    void shift();
    void zeroCross();
    void storeValue(Tester::ErrorDefWidget value);

private:
    void init();
    void fitSyncForms();
    // Disables the thirteen parameter controls.
    void resetWidgets();
    void uncheckKinds();
    void setKindsEnabled(bool enabled);
    void showFault(const Tester::ErrorDefWidget& value);
    void emitValue() { emit valueChanged(current_); }

    Tester::ErrorDefWidget current_;
    Tester::ErrorDefWidget stored_;
    int syncFormIndex_ = 0;
    bool reacting_ = false; // the value-building slots act only while set
    bool editable_ = true;
};

Q_DECLARE_METATYPE(Tester::ErrorDefWidget)

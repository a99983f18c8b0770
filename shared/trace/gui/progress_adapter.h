#pragma once
// Long trace operations report their progress to a progress dialog through this adapter.

#include "shared/trace/progress.h"

class QProgressDialog;

class QProgressAdapter : public trace::IProgress {
public:
    // Every `step` values the pending GUI events are handled, so the dialog repaints and
    // its cancel button works.
    QProgressAdapter(QProgressDialog* dialog, int step) : dialog_(dialog), step_(step) {}

    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    bool wasCanceled() override;

private:
    QProgressDialog* dialog_; // not owned
    int step_;
};

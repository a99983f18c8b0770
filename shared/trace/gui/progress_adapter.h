#pragma once
// Long trace operations report their progress to a progress dialog through this adapter.

#include "shared/trace/progress.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>

class QProgressAdapter : public trace::IProgress {
public:
    // The dialog hears of the progress about twenty times a second, and the pending GUI
    // events are handled then, so it repaints and its cancel button works. The clock is
    // looked at every `step` values; the first and the last value always reach the dialog.
    //
    // Why not every value: a shown modal QProgressDialog turns the event loop in each of
    // its setValue calls, which would cost more than the operation's own work per item.
    //
    // A dialog that is gone (deleted with its parent) counts as cancelled: the operation
    // stops at its next look instead of reporting to a deleted dialog. So does the
    // program's end being asked for.
    QProgressAdapter(QProgressDialog* dialog, int step);
    ~QProgressAdapter() override;

    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;
    bool wasCanceled() override;

    static constexpr int kUpdateIntervalMs = 50;

private:
    void update(int value);

    QPointer<QProgressDialog> dialog_; // not owned
    int step_;
    int minimum_ = 0;
    int maximum_ = 0;
    QElapsedTimer sinceUpdate_; // invalid until the first update
    // Kept here too: the dialog forgets a cancel when it is given its last value.
    bool canceled_ = false;
    QMetaObject::Connection onCancel_;
};

#include "shared/trace/gui/progress_adapter.h"

#include <QCoreApplication>
#include <QProgressDialog>

void QProgressAdapter::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    dialog_->setRange(minimum, maximum);
}

void QProgressAdapter::setValue(int value)
{
    // The first value starts the dialog's clock for showing itself; the last one lets it
    // close.
    if (value != minimum_ && value != maximum_) {
        if (step_ > 1 && value % step_ != 0)
            return;
        if (sinceUpdate_.isValid() && !sinceUpdate_.hasExpired(kUpdateIntervalMs))
            return;
    }
    update(value);
}

void QProgressAdapter::update(int value)
{
    sinceUpdate_.start();
    // A shown modal dialog handles the pending events in setValue itself.
    const bool handlesEvents = dialog_->isVisible() && dialog_->isModal();
    dialog_->setValue(value);
    if (!handlesEvents)
        QCoreApplication::processEvents();
}

bool QProgressAdapter::wasCanceled()
{
    return dialog_->wasCanceled();
}

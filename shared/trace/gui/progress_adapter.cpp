#include "shared/trace/gui/progress_adapter.h"

#include <QCoreApplication>
#include <QProgressDialog>

void QProgressAdapter::setRange(int minimum, int maximum)
{
    dialog_->setRange(minimum, maximum);
}

void QProgressAdapter::setValue(int value)
{
    dialog_->setValue(value);
    if (step_ > 0 && value % step_ == 0)
        QCoreApplication::processEvents();
}

bool QProgressAdapter::wasCanceled()
{
    return dialog_->wasCanceled();
}

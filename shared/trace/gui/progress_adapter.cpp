#include "shared/trace/gui/progress_adapter.h"

#include "framework/core/program_end.h"

#include <QCoreApplication>

QProgressAdapter::QProgressAdapter(QProgressDialog* dialog, int step)
    : dialog_(dialog), step_(step),
      onCancel_(QObject::connect(dialog, &QProgressDialog::canceled, [this] { canceled_ = true; }))
{
}

QProgressAdapter::~QProgressAdapter()
{
    QObject::disconnect(onCancel_);
}

void QProgressAdapter::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    if (dialog_)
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
    // A shown modal dialog handles the pending events in setValue itself. Otherwise they
    // are handled first: the dialog's clock, which decides whether it shows, starts at the
    // first value and should not count the time they take.
    if (!dialog_)
        return;
    if (!(dialog_->isVisible() && dialog_->isModal()))
        QCoreApplication::processEvents();
    if (dialog_) // the events handled may have taken it
        dialog_->setValue(value);
    sinceUpdate_.start();
}

bool QProgressAdapter::wasCanceled()
{
    // The program is to end (a termination signal, handled while the operation turned the
    // event loop): the operation gives up as at «Прервать», instead of holding the end up.
    if (mko::core::ProgramEnd::instance().requested())
        return true;
    return canceled_ || !dialog_ || dialog_->wasCanceled();
}

#include "shared/trace/gui/export_progress.h"

#include <QCoreApplication>
#include <QWidget>

ExportProgress::ExportProgress(const QString& label, int maximum, QWidget* parent, int step, const QString& adapter)
    : mark_(adapter)
{
    dialog_ = new QProgressDialog(label, QCoreApplication::translate("TraceControl", "Прервать"), 1, maximum, parent);
    // Application-modal: a window-modal box leaves the main window and the other device
    // windows open to clicks, whose commands would run inside the export and open their
    // dialogs under it.
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    progress_ = std::make_unique<QProgressAdapter>(dialog_.data(), step);
    // Its own way of showing early: afterwards each value it is given turns the event loop
    // (a box merely shown would wait for its first values to count as shown).
    QMetaObject::invokeMethod(dialog_.data(), "forceShow", Qt::DirectConnection);
    // Drawn now, before the first record is read; input waits for the first progress.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

ExportProgress::~ExportProgress()
{
    progress_.reset();
    delete dialog_.data(); // null when its parent took it already
}

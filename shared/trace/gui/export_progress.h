#pragma once
// The progress box of a trace export and what keeps the export safe while it turns the
// event loop. The box shows at once, before the first record is read, and takes the
// program's input until the export ends: the user sees from the first moment that an
// export runs and can stop it («Прервать»), and no click reaches a window underneath.
// The device is marked as exporting meanwhile, so that the commands which would take the
// window, the box or the trace away (switching off, project commands, run, import) refuse.
//
// The box lives on the heap and is followed by a guarded pointer: should its parent go
// anyway, the export sees a cancel instead of reporting to a deleted box, and nothing is
// deleted twice.

#include "framework/core/trace_export_mark.h"
#include "shared/trace/gui/progress_adapter.h"

#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <memory>

class QWidget;

class ExportProgress {
public:
    // `label` over a bar of 1 … `maximum`; the box is centred over `parent` (may be null).
    // `step`: see QProgressAdapter. `adapter`: the exporting device's identity as text.
    ExportProgress(const QString& label, int maximum, QWidget* parent, int step, const QString& adapter);
    ~ExportProgress();
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    trace::IProgress& progress() { return *progress_; }
    bool wasCanceled() { return progress_->wasCanceled(); }

private:
    mko::core::TraceExportMark mark_;
    QPointer<QProgressDialog> dialog_;
    std::unique_ptr<QProgressAdapter> progress_;
};

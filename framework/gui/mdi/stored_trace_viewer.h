#pragma once
// What the main window needs of a window that shows a stored trace file: its file name
// for the window menu, and the signal by which it asks the main window to delete it.
// The stored-trace viewer of the trace subsystem derives from it and registers its
// factory with the main window (set_stored_trace_viewer_factory).

#include "framework/gui/mdi/mdi_child.h"

#include <QString>

class StoredTraceViewer : public MdiChild {
    Q_OBJECT
public:
    using MdiChild::MdiChild;

    // The name of the shown file without its folders.
    virtual QString fileName() const = 0;

signals:
    void close_window(StoredTraceViewer* viewer);
};

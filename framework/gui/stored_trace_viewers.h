#pragma once
// The main window opens stored trace files in the viewer of the trace subsystem, which
// registers its factory here at start-up. Without one, opening a stored trace reports
// that no viewer is available.

#include <QString>

#include <functional>

class StoredTraceViewer;

// Makes the viewer of `file` in `mode` (1 BC, 2 RT, 4 monitor, 0x20 tester results,
// 0 from the file); throws a standard exception when the file cannot be shown.
using StoredTraceViewerFactory = std::function<StoredTraceViewer*(const QString& file, int mode)>;

// Returns the previous factory.
StoredTraceViewerFactory set_stored_trace_viewer_factory(StoredTraceViewerFactory factory);
StoredTraceViewer* create_stored_trace_viewer(const QString& file, int mode);

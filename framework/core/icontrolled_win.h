#pragma once
// What a device window offers its trace control (TraceControl, shared/trace/gui): where
// the trace is shown, where its running figures go, which configuration field keeps the
// trace file's name, and the window's folders. The bus controller, remote terminal and
// monitor windows implement it; the device control reaches the window's text export
// through it.

#include <QString>

class QWidget;
class SettingsGroup;
class StatCollectorHolder;
class TraceView;

namespace trace {

class Trace;

class IControlledWin {
public:
    virtual ~IControlledWin() = default;

    // Shows the trace (null: none) in the window's trace view and refreshes what depends on it.
    virtual void setTrace(Trace* trace) = 0;
    // The number of messages and the running time of the current run.
    virtual void updateTraceStat(int messageCount, int elapsedMs) = 0;
    // The window widget: parent of dialogs, owner of the key actions.
    virtual QWidget* widget() = 0;
    virtual TraceView* traceView() = 0;
    // The trace file name kept in the device configuration.
    virtual void setTraceFileName(const QString& name) = 0;
    virtual QString traceFileName() = 0;
    // The statistics holder of the window's device control; none by default (the remote
    // terminal keeps that).
    virtual StatCollectorHolder* statCollectorHolder() { return nullptr; }
    // The window's last import and export folders and the temporary-file folder.
    virtual SettingsGroup* dirSettings() = 0;
    // The script's save-as-text (the device control calls it); windows that do not offer
    // it do nothing.
    virtual void saveAsText(const QString& fileName) = 0;
};

} // namespace trace

#pragma once
// A device whose trace is being exported (as text or as a trace file, from its window or
// for a script) is marked for as long as the export lasts. The export turns the event loop
// to draw its progress box and hear «Прервать»; a command that comes meanwhile must not
// take away what the export works with: the device's window, the box over it, its trace.
// Every such command (switching the device off, giving up the project, the device's run
// and import, another export) is refused while the mark lives, with a box that says why.

#include <QString>
#include <QStringList>

namespace mko::core {

class DeviceMgr;

namespace iface {
class DeviceInfo;
}

class TraceExportMark {
public:
    // `adapter`: the identity (as text) of the adapter whose trace is exported; empty for a
    // trace of no device, which only counts as an export running somewhere.
    explicit TraceExportMark(const QString& adapter);
    ~TraceExportMark();
    TraceExportMark(const TraceExportMark&) = delete;
    TraceExportMark& operator=(const TraceExportMark&) = delete;

private:
    QString adapter_;
};

// Whether an export of the device's trace runs now. GUI thread only.
bool trace_export_running(const iface::DeviceInfo& device);
// Whether any export runs now.
bool any_trace_export_running();
// The names of the project's devices whose trace is being exported.
QStringList devices_exporting_traces(DeviceMgr& devices);

// The reason given by a refused command: "выполняется экспорт трассы устройства D", or of
// several devices; a general one when the export is of no device of the project.
QString trace_export_reason(const QStringList& devices);

} // namespace mko::core

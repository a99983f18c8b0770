/*
 * Counts running trace exports per adapter, so that a command can ask whether it would disturb
 * one. Each TraceExportMark adds one when built and takes it back when destroyed; the queries read
 * the same table, which has no lock and belongs to the GUI thread.
 */
#include "framework/core/trace_export_mark.h"

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"

#include <QCoreApplication>
#include <QHash>

namespace mko::core {

namespace {

// Exports per adapter: a device's window and a script may export the same trace in turn,
// one inside the other's progress.
QHash<QString, int>& exports()
{
    static QHash<QString, int> running;
    return running;
}

QString adapter_of(const iface::DeviceInfo& device)
{
    const CoreDevice* adapter = device.mko_dev();
    return adapter ? to_qstring(adapter->id_string()) : QString();
}

QString tr(const char* text)
{
    return QCoreApplication::translate("mko::core::TraceExportMark", text);
}

} // namespace

TraceExportMark::TraceExportMark(const QString& adapter)
    : adapter_(adapter)
{
    ++exports()[adapter_];
}

TraceExportMark::~TraceExportMark()
{
    auto found = exports().find(adapter_);
    // With two nested exports the count goes 1, 2, 1, 0. The entry must go at zero, since the
    // queries test only whether an entry exists.
    if (found != exports().end() && --found.value() <= 0)
        exports().erase(found);
}

bool trace_export_running(const iface::DeviceInfo& device)
{
    const QString adapter = adapter_of(device);
    // An export of no device is counted under the empty text; without the first test a device with
    // no adapter would match it.
    return !adapter.isEmpty() && exports().contains(adapter);
}

bool any_trace_export_running()
{
    return !exports().isEmpty();
}

QStringList devices_exporting_traces(DeviceMgr& devices)
{
    QStringList names;
    for (int i = 0; i < devices.device_count(); ++i)
        if (devices.device_at(i)->control() && trace_export_running(*devices.device_at(i)))
            names << to_qstring(devices.device_at(i)->name());
    return names;
}

QString trace_export_reason(const QStringList& devices)
{
    if (devices.isEmpty())
        return tr("выполняется экспорт трассы");
    if (devices.size() == 1)
        return tr("выполняется экспорт трассы устройства %1").arg(devices.first());
    return tr("выполняется экспорт трасс устройств %1").arg(devices.join(QStringLiteral(", ")));
}

} // namespace mko::core

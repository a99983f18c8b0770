#pragma once
// The bus monitor's device control: it programs the adapter through an MTAdapter, runs the
// monitor's trace, hands the activity statistics their collector and switches the device
// off. The device's run and stop commands reach it directly, not through the window (run
// through runReported(), which shows a refusal to the user).

#include "framework/core/bus_stat.h"
#include "framework/core/device_control.h"
#include "shared/trace/gui/trace_control.h"
#include "shared/trace/stat_collector_holder.h"

#include <QObject>

#include <memory>

class MTAdapter;

class MTControl : public QObject, public mko::core::DeviceControl, public IBusStatSource {
    Q_OBJECT
public:
    // The module sets the device, the record, the configuration and the window.
    MTControl();
    MTControl(mko::core::CoreDevice* device, mko::core::iface::DeviceInfo* info,
              std::unique_ptr<mko::core::DeviceConfig> config);
    // The adapter goes first (it stops recording), then the window, the trace and the holder.
    ~MTControl() override;

    // Saves the configuration and the record into the project, stops, and deletes this
    // control with its window and configuration.
    void switch_off() override;
    void save_trace_as_text(const QString& file_name) override;
    // Reads the file as the window's import does (this device's identity and trace file
    // kept) and brings the window, if any, in line with it.
    void load_config_from_file(const QString& file_name) override;
    // A control without window keeps its trace file name in the configuration itself and
    // shows the trace it names: the module calls it once the configuration is set.
    void keepTraceFileNameInConfig();

    void attachCollector(IBusStatCollector* collector) override;
    void detachCollector(IBusStatCollector* collector) override;
    mko::core::iface::DeviceInfo* deviceInfo() override { return info; }

    TraceControl* traceControl() { return &traceControl_; }
    StatCollectorHolder* collectorHolder() { return &collectorHolder_; }
    // The adapter side of the device; null before the first run and after a switch-off.
    MTAdapter* adapter() const { return adapter_.get(); }

public slots:
    // The switch-off command: a stopped monitor lets its adapter side go (stacks destroyed).
    virtual void on_switch_off();
    // Programs the adapter, prepares the trace, saves the project and starts recording. A
    // refused start leaves the device stopped and throws with its text; a trace that
    // cannot be prepared is told by the trace control, and throws TraceNotPrepared.
    void run() override;
    // run() for the device's run command: a refusal goes to the user instead of the caller
    // (a trace not prepared was told already).
    void runReported();
    void stop() override;

private:
    // A recording that stopped during a run is the exception of the script's next call.
    void failuresReachScripts();

    StatCollectorHolder collectorHolder_;
    TraceControl traceControl_;
    std::unique_ptr<MTAdapter> adapter_;
};

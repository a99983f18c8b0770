#pragma once
// The script-visible information object of a numbered device: its state, name, bus and
// adapter type, and the modes its adapter offers.

#include <QObject>
#include <QScriptable>
#include <QString>

namespace mko::extAPI {

class DeviceInfo;

class DeviceInfoJS : public QObject, protected QScriptable {
    Q_OBJECT
    Q_PROPERTY(JDeviceState state READ state)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(JBusType bus_type READ bus_type)
    Q_PROPERTY(int mko_device_type READ mko_device_type)
    Q_PROPERTY(int modes READ modes)
public:
    enum JDeviceState { dsMissing = 0, dsBusy = 1, dsReady = 2, dsPaused = 3, dsRunning = 4 };
    Q_ENUM(JDeviceState)
    enum JBusType { msp_Bus_PCI = 1, msp_Bus_USB = 2, msp_Bus_NULL = 3, msp_Bus_VXI = 4 };
    Q_ENUM(JBusType)

    // `info` belongs to the Devices part of the parent.
    DeviceInfoJS(DeviceInfo* info, QObject* parent);

    // The device's state as scripts know it: an inspected device counts as ready, an
    // open one as paused.
    JDeviceState state() const;
    QString name() const;
    JBusType bus_type() const;
    int mko_device_type() const;
    int modes() const;

    DeviceInfo* info() const { return info_; }

private:
    // The query's value; a failed query raises a script error and gives `otherwise`.
    template <typename Value, typename Query>
    Value answer(Query query, Value otherwise) const;

    DeviceInfo* info_;
};

// The state a script sees for a core device state (0 missing … 5 running).
DeviceInfoJS::JDeviceState script_state(int core_state);

} // namespace mko::extAPI

#pragma once
// The vocabulary of the bus-activity statistics shared by the trace watchers, the device
// controls that feed statistics and the activity indicators: the activity classes and
// the two interfaces through which a collector meets a running device.

#include <QMetaType>

#include <cstdint>

namespace mko::core::iface {
class DeviceInfo;
}

// What an activity indicator shows for one scope, from no statistics up to the most
// telling kind of traffic seen.
enum ActivityClasses {
    acOff = 0,         // no statistics: no device, or the device is not running
    acIdle = 1,        // no activity
    acInvalid = 2,     // invalid messages
    acNoAnswer = 3,    // messages without an answer
    acValid = 4,       // valid messages
    acBusy = 5,        // valid messages answered with the busy bit
    acStatusFlags = 6, // valid messages answered with service request, subsystem or terminal flag
};

// Receives every bus message a running device reads, for the statistics.
class IBusStatCollector {
public:
    virtual ~IBusStatCollector() = default;
    // Counts one message; called in the trace watcher's thread for every new message.
    virtual void statMessage(uint16_t format, uint16_t errors, uint16_t command, uint16_t status,
                             uint16_t command2, uint16_t status2) = 0;
    // 0 the device runs, 1 it is open and stopped, 2 there is no device; GUI thread.
    virtual void stateChanged(int state) = 0;
};

// A device control whose trace watcher can feed a collector (bus controller and monitor).
class IBusStatSource {
public:
    virtual ~IBusStatSource() = default;
    // Hands the collector to the device's watcher; replaces one attached before.
    virtual void attachCollector(IBusStatCollector* collector) = 0;
    // The watcher feeds nobody from now on.
    virtual void detachCollector(IBusStatCollector* collector) = 0;
    virtual mko::core::iface::DeviceInfo* deviceInfo() = 0;
};

Q_DECLARE_METATYPE(ActivityClasses)

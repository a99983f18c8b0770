/*
 * Answers script property reads by querying a DeviceInfo. The getters pass answer() a lambda and a
 * fallback value; the query looks the device up again, so it can throw at any read. The exception
 * is turned into a script error there and does not leave the getter.
 */
#include "framework/extAPI/deviceinfo_js.h"

#include "framework/core/base/text.h"
#include "framework/extAPI/devices.h"

#include <QScriptContext>

#include <exception>

namespace mko::extAPI {

DeviceInfoJS::JDeviceState script_state(int core_state)
{
    // Core 2 and 3 both give dsReady, so later numbers shift by one: core 5 becomes dsRunning, 4.
    switch (core_state) {
    case 0: return DeviceInfoJS::dsMissing;
    case 1: return DeviceInfoJS::dsBusy;
    case 2:
    case 3: return DeviceInfoJS::dsReady;
    case 4: return DeviceInfoJS::dsPaused;
    case 5: return DeviceInfoJS::dsRunning;
    }
    // Stops a debug build; with asserts compiled out, an unknown state reads as missing.
    Q_ASSERT_X(false, "script_state", "unknown device state");
    return DeviceInfoJS::dsMissing;
}

DeviceInfoJS::DeviceInfoJS(DeviceInfo* info, QObject* parent)
    : QObject(parent), info_(info)
{
}

template <typename Value, typename Query>
Value DeviceInfoJS::answer(Query query, Value otherwise) const
{
    try {
        return query(*info_);
    } catch (const std::exception& error) {
        // A device the project no longer has: the script gets the error, never a value
        // read off another device.
        if (QScriptContext* calling = context())
            calling->throwError(to_qstring(error.what()));
        // Outside a script call context() is null, so the caller gets only this fallback.
        return otherwise;
    }
}

DeviceInfoJS::JDeviceState DeviceInfoJS::state() const
{
    return answer([](const DeviceInfo& info) { return script_state(info.state()); }, dsMissing);
}

QString DeviceInfoJS::name() const
{
    return answer([](const DeviceInfo& info) { return info.name(); }, QString());
}

DeviceInfoJS::JBusType DeviceInfoJS::bus_type() const
{
    // The cast maps nothing: the core's bus numbers must equal those of JBusType.
    return answer([](const DeviceInfo& info) { return static_cast<JBusType>(info.bus_type()); }, msp_Bus_NULL);
}

int DeviceInfoJS::mko_device_type() const
{
    return answer([](const DeviceInfo& info) { return info.mko_device_type(); }, 0);
}

int DeviceInfoJS::modes() const
{
    return answer([](const DeviceInfo& info) { return info.modes(); }, 0);
}

} // namespace mko::extAPI

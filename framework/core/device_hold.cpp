#include "framework/core/device_hold.h"

#include <QHash>

namespace mko::core {

namespace {
// Holds per device: a script may take the same device more than once.
QHash<const iface::DeviceInfo*, int>& holds()
{
    static QHash<const iface::DeviceInfo*, int> held;
    return held;
}
} // namespace

DeviceHold::DeviceHold(const iface::DeviceInfo* device)
    : device_(device)
{
    ++holds()[device_];
}

DeviceHold::~DeviceHold()
{
    auto found = holds().find(device_);
    if (found != holds().end() && --found.value() <= 0)
        holds().erase(found);
}

bool is_held(const iface::DeviceInfo* device)
{
    return holds().contains(device);
}

} // namespace mko::core

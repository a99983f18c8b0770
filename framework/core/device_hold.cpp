#include "framework/core/device_hold.h"

#include <QHash>

namespace mko::core {

namespace {

// The holds in force on one device, all taken during one opening of it.
struct Holds {
    unsigned long long opening = 0;
    int count = 0;
};

// A script may take the same device more than once.
QHash<const iface::DeviceInfo*, Holds>& holds()
{
    static QHash<const iface::DeviceInfo*, Holds> held;
    return held;
}

// Each opening gets a number of its own, never used again, so that a hold of an earlier
// opening never counts against a later one (also when a record's address is reused).
unsigned long long new_opening()
{
    static unsigned long long last = 0;
    return ++last;
}

} // namespace

DeviceHold::DeviceHold(const iface::DeviceInfo* device)
    : device_(device)
{
    Holds& on_device = holds()[device_];
    if (on_device.count == 0)
        on_device.opening = new_opening();
    ++on_device.count;
    opening_ = on_device.opening;
}

DeviceHold::~DeviceHold()
{
    auto found = holds().find(device_);
    if (found == holds().end() || found->opening != opening_)
        return; // ended with its device's switch-off
    if (--found->count <= 0)
        holds().erase(found);
}

bool DeviceHold::in_force() const
{
    auto found = holds().constFind(device_);
    return found != holds().constEnd() && found->opening == opening_;
}

bool is_held(const iface::DeviceInfo* device)
{
    return holds().contains(device);
}

void end_holds(const iface::DeviceInfo* device)
{
    holds().remove(device);
}

} // namespace mko::core

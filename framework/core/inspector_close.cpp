#include "framework/core/inspector_close.h"

#include "framework/core/device_info.h"

#include <QWidget>

namespace mko::core {

void close_inspector(iface::DeviceInfo& device)
{
    QWidget* inspector = device.inspector();
    if (!inspector)
        return;
    device.set_inspector(nullptr);
    inspector->hide();
    inspector->setParent(nullptr);
    delete inspector; // closes its back door
    device.update_dev();
    // Announces the state the adapter has now that its description was read again.
    device.set_inspector(nullptr);
}

} // namespace mko::core

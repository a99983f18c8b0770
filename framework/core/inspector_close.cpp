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
    // Deleted in its frame: the window takes itself out of the frame and deletes the frame
    // (taken out first, it would leave the frame behind, empty, in the workspace). Its
    // back door closes with it.
    delete inspector;
    device.update_dev();
    // Announces the state the adapter has now that its description was read again.
    device.set_inspector(nullptr);
}

} // namespace mko::core

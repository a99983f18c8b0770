#pragma once
// The program's adapters as a test in the program's own process finds and opens them: the
// first one ready for a mode, and a device opened in its window as the user opens it.

#include "framework/core/MKOApplication.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/gui/device_tree/device_tree.h"
#include "framework/gui/main_window.h"

#include <cstdint>

namespace fixture {

// The first adapter ready to work in `mode`, or none.
inline mko::core::DeviceInfo* ready_adapter(uint16_t mode)
{
    mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
    for (int i = 0; i < devices.device_count(); ++i) {
        auto* record = dynamic_cast<mko::core::DeviceInfo*>(devices.device_at(i));
        if (record && record->dev_class() == mko::core::dcMKO && record->state() == mko::core::dsReady
            && (uint16_t(record->mko_dev_info()->modes()) & mode) != 0)
            return record;
    }
    return nullptr;
}

// Opens `record` in `mode` from the tree and shows its window, as the user's double click
// does; false when it did not open.
inline bool open_in_window(MainWindow& window, mko::core::iface::DeviceInfo* record, uint16_t mode)
{
    if (!record || !window.deviceTree()->openDevice(record, mode, nullptr, false))
        return false;
    window.setSelectedDev(record);
    emit window.deviceTree()->itemDoubleClicked(window.deviceTree()->currentItem(), 0);
    return record->control() && record->control()->window();
}

} // namespace fixture

#pragma once
// The adapters of the program running in the test's own process, to open its devices on.

#include "framework/core/MKOApplication.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"

#include <cstdint>

namespace fixture {

// The first ready adapter able to work in `mode`; none when there is none.
inline mko::core::iface::DeviceInfo* ready_record_for(uint16_t mode)
{
    mko::core::DeviceMgr& devices = *mko::core::MKOApplication::instance()->device_mgr();
    for (int i = 0; i < devices.device_count(); ++i) {
        mko::core::iface::DeviceInfo* record = devices.device_at(i);
        if (record->dev_class() == mko::core::dcMKO && record->state() == mko::core::dsReady
            && (uint16_t(record->mko_dev_info()->modes()) & mode) != 0)
            return record;
    }
    return nullptr;
}

} // namespace fixture

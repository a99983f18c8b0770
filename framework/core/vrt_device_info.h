#pragma once
// A virtual remote terminal of a multiple-terminal device. The project file keeps such
// records in their own section, known by their tag. No module of the program makes
// multiple-terminal devices; a module that does gives each virtual terminal its address
// and the control of the device it belongs to, which creates the terminal's controls.

#include "framework/core/device_info.h"

namespace mko::core {

class MRTDeviceControl;

class VRTDeviceInfo : public mko::io::ISerializableImpl<VRTDeviceInfo, DeviceInfo> {
public:
    VRTDeviceInfo() = default;
    VRTDeviceInfo(int rt_address, MRTDeviceControl* owner) : rt_address_(rt_address), owner_(owner) {}

    int rt_address() const { return rt_address_; }
    // The control of the multiple-terminal device this terminal belongs to (not owned).
    MRTDeviceControl* owner() const { return owner_; }

private:
    int rt_address_ = 0;
    MRTDeviceControl* owner_ = nullptr;
};

mko::io::IMetaobject* instance(const VRTDeviceInfo*);

} // namespace mko::core

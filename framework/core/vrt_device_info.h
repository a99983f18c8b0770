#pragma once
// A virtual remote terminal of a multiple-terminal device. The project file keeps such
// records in their own section, known by their tag; no module creates them yet, so this
// declares only the type.

#include "framework/core/device_info.h"

namespace mko::core {

class VRTDeviceInfo : public mko::io::ISerializableImpl<VRTDeviceInfo, DeviceInfo> {
};

mko::io::IMetaobject* instance(const VRTDeviceInfo*);

} // namespace mko::core

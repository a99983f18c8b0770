#pragma once
// PLACEHOLDER until the device record arrives: only what the project file needs to tell
// device records (and virtual remote terminals among them) from other stored objects.

#include "framework/io/serializable.h"

namespace mko::core {

class DeviceInfo : public mko::io::ISerializableImplBase {
public:
    ~DeviceInfo() override = default;
};

// A virtual remote terminal of a multiple-terminal device.
class VRTDeviceInfo : public DeviceInfo {
};

} // namespace mko::core

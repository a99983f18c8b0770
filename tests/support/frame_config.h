#pragma once
// A module configuration for tests: a bus-controller configuration with one field.

#include "framework/core/model/device_config.h"
#include "framework/io/metadata.h"

namespace fixture {

class FrameConfig : public mko::io::ISerializableImpl<FrameConfig, mko::core::DeviceConfig> {
public:
    FrameConfig()
    {
        mode = 1;
        init_id();
    }
    int frames = 0;
};

mko::io::IMetaobject* instance(const FrameConfig*);

} // namespace fixture

#pragma once
// Stores configurations with a chosen mode, owner, name, save time and terminal address
// into the open project, as the modules would.

#include "framework/core/model/device_config.h"
#include "framework/core/model/rt_device_control_ex.h"
#include "framework/io/project/workspace.h"

#include <cstdint>
#include <string>

namespace fixture {

class SampleConfig : public mko::io::ISerializableImpl<SampleConfig, mko::core::DeviceConfig>,
                     public mko::core::RTDeviceControlEx {
public:
    int rt_address() override { return terminal; }
    int32_t terminal = 0;
};

class SampleConfig_metaobject : public mko::io::IMetaobjectImpl<SampleConfig> {
    mko::io::Metafield<SampleConfig, int32_t> terminal_{&SampleConfig::terminal, "terminal"};

public:
    SampleConfig_metaobject()
    {
        set_tag("SampleConfig");
        append_field(terminal_);
    }
};

inline mko::io::IMetaobject* instance(const SampleConfig*)
{
    static SampleConfig_metaobject m;
    return &m;
}

struct StoredConfig {
    uint16_t mode = 1;
    std::string device;
    std::string name;
    uint32_t saved = 0; // seconds since 1970
    int32_t terminal = 0;
};

// Stores the configuration under the project's next number and returns its identifier.
inline mko::DevConfigID store(mko::io::Workspace& workspace, const StoredConfig& wanted)
{
    SampleConfig config;
    config.mode = wanted.mode;
    config.set_device_id(wanted.device);
    config.init_id();
    config.terminal = wanted.terminal;
    mko::DevConfigDesc description = config.desc();
    description.name = wanted.name;
    description.lastSaved = wanted.saved;
    config.set_desc(description);
    workspace.store_config(config);
    return config.id;
}

} // namespace fixture

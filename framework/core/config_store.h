#pragma once
// Where configurations are stored: the open project. The application object installs its
// project here; keeping the seam abstract lets configurations live below the project code.

namespace mko {
class DevConfigID;
}

namespace mko::core {

class DeviceConfig;

class ConfigStore {
public:
    virtual ~ConfigStore() = default;
    // Stores the configuration and its description; gives it a number when it has none.
    virtual void store_config(DeviceConfig& config) = 0;
    // Reads the configuration stored under that identity into `config` (identity, name and
    // save time included); leaves it unchanged when nothing is stored there.
    virtual void load_config(DeviceConfig& config, const mko::DevConfigID& id) = 0;
};

// The store of the open project; null while no project is open.
ConfigStore* config_store();
void set_config_store(ConfigStore* store);

} // namespace mko::core

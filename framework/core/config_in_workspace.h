#pragma once
// A device's configuration kept in the open project of the application.

#include "framework/core/model/dev_config_id.h"

namespace mko::core {

class DeviceConfig;

// Stores the configuration under its identity (a new one gets its number now). The save
// time becomes now only for a modified, new or never saved configuration.
void save_to_workspace(DeviceConfig& config);
// Reads the stored configuration of that identity into `config`; unchanged when none is stored.
void load_from_workspace(DeviceConfig& config, const mko::DevConfigID& id);

} // namespace mko::core

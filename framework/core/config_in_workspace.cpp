#include "framework/core/config_in_workspace.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/base/check.h"
#include "framework/core/model/device_config.h"
#include "framework/io/project/workspace.h"

namespace mko::core {

namespace {
mko::io::Workspace& workspace()
{
    MKOApplication* application = MKOApplication::instance();
    MKO_CHECK(application != NULL);
    return *application->workspace();
}
} // namespace

void save_to_workspace(DeviceConfig& config)
{
    // The save time is part of the configuration's name in every list: storing it again
    // unchanged (as the project does for every open device whenever one device opens or
    // runs) must not rename it.
    if (config.is_modified() || config.last_saved() <= 0 || config.id.confno < 0)
        config.stamp_save_time();
    workspace().store_config(config);
    config.clear_modified();
}

void load_from_workspace(DeviceConfig& config, const mko::DevConfigID& id)
{
    workspace().load_config(config, id);
    config.take_device_id_from_id();
}

} // namespace mko::core

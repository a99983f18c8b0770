#include "modules/rt/config/rt_config_file.h"

#include "framework/io/project/config_file.h"
#include "modules/rt/config/rt_config.h"

void import_rt_config(RTConfig& target, const QString& file_name, const mko::core::CoreDeviceInfo& device)
{
    RTConfig read(target.mode);
    mko::io::load_device_config(&read, file_name);
    // The trace file of this device's last run stays this device's: a configuration file
    // names a file of the device it was saved from.
    read.traceFileName_ = target.traceFileName_;
    target.copy_content_from(read);
    target.adapt_to_device(device);
}

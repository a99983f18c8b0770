/*
 * Keeps the identity, summary and archive form of a configuration in step with its fields. Reading
 * and writing go through the metaobject of the object's actual class. The owning device is held
 * twice, in device_id_ and in id.devId; init_id copies the first into the second.
 */
#include "framework/core/model/device_config.h"

#include "framework/core/model/rt_device_control_ex.h"

#include <ctime>
#include <stdexcept>

namespace mko::core {

namespace {

mko::io::IMetaobject& metaobject_of(const DeviceConfig& config)
{
    mko::io::IMetaobject* meta = config.metaobject();
    if (!meta)
        throw std::runtime_error("Serialization method is not defined");
    return *meta;
}

} // namespace

DeviceConfig::DeviceConfig()
{
    init_id();
}

void DeviceConfig::init_id()
{
    // Nothing updates this text when `mode` is assigned directly; init_id has to run again, which
    // also resets the number to -1.
    id.mode = mode_flags_to_text(mode);
    id.devId = device_id_;
    id.confno = -1;
}

void DeviceConfig::set_device_id(std::string device_id)
{
    // Without this return, naming the same device again would lose the stored number.
    if (device_id == device_id_)
        return;
    device_id_ = std::move(device_id);
    init_id();
}

void DeviceConfig::stamp_save_time()
{
    last_saved_ = static_cast<int64_t>(std::time(nullptr));
}

void DeviceConfig::serialize(mko::io::IArchiveNode& node)
{
    node.write(*this, metaobject_of(*this));
}

void DeviceConfig::deserialize(mko::io::IArchiveNode& node)
{
    node.read(*this, metaobject_of(*this));
}

mko::DevConfigDesc DeviceConfig::desc()
{
    mko::DevConfigDesc description;
    description.confId = id;
    description.name = name;
    description.lastSaved = static_cast<uint32_t>(last_saved_);
    // A cross cast: a configuration that is no remote terminal gives null, and rt keeps its 0.
    if (auto* terminal = dynamic_cast<RTDeviceControlEx*>(this))
        description.rt = terminal->rt_address();
    return description;
}

void DeviceConfig::set_desc(const mko::DevConfigDesc& description)
{
    id = description.confId;
    name = description.name;
    last_saved_ = static_cast<int64_t>(description.lastSaved);
}

} // namespace mko::core

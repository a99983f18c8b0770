#pragma once
// What every module configuration shares: the owning device, the identity in the project,
// the mode, the name, the save time and the modified mark.

#include "framework/core/model/dev_config_id.h"
#include "framework/io/serializable.h"

#include <cstdint>
#include <string>

namespace mko::core {

// A module configuration X derives from mko::io::ISerializableImpl<X, DeviceConfig> and so
// persists exactly the fields of its own metaobject.
class DeviceConfig : public mko::io::ISerializableImplNull {
public:
    DeviceConfig();

    // Throw "Serialization method is not defined" for a class without a metaobject.
    void serialize(mko::io::IArchiveNode& node) override;
    void deserialize(mko::io::IArchiveNode& node) override;

    // A rebuilt identity denotes a configuration the project has not stored yet (number -1).
    void init_id();
    std::string device_id() const { return device_id_; }
    // A configuration that moves to another device becomes a new one of that device.
    void set_device_id(std::string device_id);

    int64_t last_saved() const { return last_saved_; }
    // The project's store: the save time is stamped before the configuration is written,
    // the modified mark cleared once it is; a loaded configuration belongs to the device
    // its identity names.
    void stamp_save_time();
    void clear_modified() { modified_ = false; }
    void take_device_id_from_id() { device_id_ = id.devId; }
    bool is_modified() const { return modified_; }
    void set_modified() { modified_ = true; }

    mko::DevConfigDesc desc();
    void set_desc(const mko::DevConfigDesc& desc);

    // Read and written directly by the modules, the configuration envelope and the device record.
    mko::DevConfigID id;
    uint16_t mode = 0;
    std::string name;

private:
    std::string device_id_;
    int64_t last_saved_ = 0;
    bool modified_ = false;
};

} // namespace mko::core

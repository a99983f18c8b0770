#pragma once
// The unit in which a device configuration is stored: its mode in Latin letters and its
// description in front of the configuration's own fields. It is the whole content of a
// configuration file and of each configuration block of the project file.

#include "framework/core/model/dev_config_id.h"
#include "framework/core/model/device_config.h"
#include "framework/io/metadata.h"

#include <string>

// The envelope points to a configuration it neither owns nor replaces: a file cannot make
// it create or pick a configuration class.
MKO_POINTER_POLICY(mko::core::DeviceConfig, false, false);

namespace mko::io {

class DeviceConfig_envelope : public ISerializableImpl<DeviceConfig_envelope, ISerializableImplBase> {
public:
    // Holds only a description (the project's list of stored configurations).
    DeviceConfig_envelope() = default;
    // Wraps the configuration with its current mode and description.
    explicit DeviceConfig_envelope(mko::core::DeviceConfig* config);
    // Copies share the configuration.
    DeviceConfig_envelope(const DeviceConfig_envelope&) = default;
    DeviceConfig_envelope& operator=(const DeviceConfig_envelope&) = default;

    // Everything survives until its field is read.
    void before_load() override {}
    // Reads only mode and description when the envelope wraps no configuration.
    void deserialize(IArchiveNode& node) override;
    // The configuration key of the description's identity.
    std::string id() const override;

    std::string mode_text; // "BC", "RT|MT", ...: mode_flags_to_ascii
    mko::DevConfigDesc description;
    mko::core::DeviceConfig* config = nullptr; // not owned
};

IMetaobject* instance(const DeviceConfig_envelope*);

// Builds the "CONFIGURATION" metaobject at start-up.
void DeviceConfig_envelope_metaobject_registrar();

} // namespace mko::io

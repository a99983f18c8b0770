/*
 * Describes the stored form of a device configuration: mode, description, then the configuration
 * itself. A single metaobject serves both instance() and deserialize(), so a skip mark set for a
 * read is seen by the field list that the archive node walks. An envelope without a configuration
 * has that last field skipped.
 */
#include "framework/io/project/device_config_envelope.h"

#include "framework/core/model/mode_flags.h"
#include "framework/io/archive.h"

namespace mko::io {

class DeviceConfig_envelope_metaobject : public IMetaobjectImpl<DeviceConfig_envelope> {
    Metafield<DeviceConfig_envelope, std::string> mode_{&DeviceConfig_envelope::mode_text, "MODE", nullptr, true};
    Metafield<DeviceConfig_envelope, mko::DevConfigDesc> description_{&DeviceConfig_envelope::description,
                                                                      "description"};
    Metafield<DeviceConfig_envelope, mko::core::DeviceConfig*> config_{&DeviceConfig_envelope::config, "config"};

public:
    DeviceConfig_envelope_metaobject()
    {
        set_tag("CONFIGURATION");
        append_field(mode_);
        append_field(description_);
        append_field(config_);
    }

    IField& config_field() { return config_; }
};

namespace {
DeviceConfig_envelope_metaobject& envelope_metaobject()
{
    static DeviceConfig_envelope_metaobject metaobject;
    return metaobject;
}

// The skip mark lives in the shared metaobject: it must not outlast one read, even one
// that throws.
class SkipMark {
public:
    // Sets the mark either way: false also makes the field readable.
    SkipMark(IField& field, bool skipped) : field_(field) { field_.set_skipped(skipped); }
    // Resets to false, not to the earlier value, so marks on one field must not nest.
    ~SkipMark() { field_.set_skipped(false); }
    SkipMark(const SkipMark&) = delete;
    SkipMark& operator=(const SkipMark&) = delete;

private:
    IField& field_;
};
} // namespace

IMetaobject* instance(const DeviceConfig_envelope*)
{
    return &envelope_metaobject();
}

void DeviceConfig_envelope_metaobject_registrar()
{
    envelope_metaobject();
}

// The configuration must not be null, as its mode and description are copied here; later changes
// to them do not reach the envelope.
DeviceConfig_envelope::DeviceConfig_envelope(mko::core::DeviceConfig* config)
    : mode_text(mode_flags_to_ascii(config->mode)), description(config->desc()), config(config)
{
}

void DeviceConfig_envelope::deserialize(IArchiveNode& node)
{
    // Must stand before the read and live until it returns.
    SkipMark skip(envelope_metaobject().config_field(), config == nullptr);
    node.read(*this, envelope_metaobject());
}

std::string DeviceConfig_envelope::id() const
{
    const mko::DevConfigID& identity = description.confId;
    return make_config_key(identity.mode, identity.devId, identity.confno);
}

} // namespace mko::io

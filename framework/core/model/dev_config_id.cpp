/*
 * Describes the configuration identity and its description to the serialization framework, field
 * by field. Each metaobject pairs member pointers with the names given for them, and an `instance`
 * overload hands out its single copy. The registrar calls both overloads so that they are built
 * before first use elsewhere.
 */
#include "framework/core/model/dev_config_id.h"

#include "framework/core/base/text.h"
#include "framework/io/archive.h"

namespace mko {

using io::IMetaobject;
using io::IMetaobjectImpl;
using io::Metafield;

std::string DevConfigID::key() const
{
    // Computed from the current fields at each call, so changing the mode, the device or the
    // number changes the key.
    return io::make_config_key(mode, devId, confno);
}

class DevConfigID_metaobject : public IMetaobjectImpl<DevConfigID> {
    Metafield<DevConfigID, std::string> mode_{&DevConfigID::mode, "mode"};
    Metafield<DevConfigID, std::string> devId_{&DevConfigID::devId, "devId"};
    Metafield<DevConfigID, int32_t> confno_{&DevConfigID::confno, "confno"};

public:
    DevConfigID_metaobject()
    {
        // The field members are constructed before this body runs, so they are complete when
        // appended.
        set_tag("DevConfigID");
        append_field(mode_);
        append_field(devId_);
        append_field(confno_);
    }
};

IMetaobject* instance(const DevConfigID*)
{
    // Built on the first call and kept until the program ends; callers share this object and must
    // not delete it.
    static DevConfigID_metaobject metaobject;
    return &metaobject;
}

class DevConfigDesc_metaobject : public IMetaobjectImpl<DevConfigDesc> {
    Metafield<DevConfigDesc, DevConfigID> confId_{&DevConfigDesc::confId, "confId"};
    Metafield<DevConfigDesc, std::string> devtype_{&DevConfigDesc::devtype, "devtype"};
    Metafield<DevConfigDesc, std::string> name_{&DevConfigDesc::name, "name"};
    Metafield<DevConfigDesc, uint32_t> lastSaved_{&DevConfigDesc::lastSaved, "lastSaved"};
    Metafield<DevConfigDesc, int32_t> rt_{&DevConfigDesc::rt, "rt"};

public:
    DevConfigDesc_metaobject()
    {
        set_tag("DevConfigDesc");
        append_field(confId_);
        append_field(devtype_);
        append_field(name_);
        append_field(lastSaved_);
        append_field(rt_);
    }
};

IMetaobject* instance(const DevConfigDesc*)
{
    static DevConfigDesc_metaobject metaobject;
    return &metaobject;
}

void DevConfig_metaobjects_registrar()
{
    // The null pointer only selects the overload by its type; neither function reads it.
    instance(static_cast<const DevConfigID*>(nullptr));
    instance(static_cast<const DevConfigDesc*>(nullptr));
}

} // namespace mko

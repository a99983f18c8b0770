#include "framework/core/model/device_record.h"

namespace mko::core {

namespace {

class DeviceRecord_metaobject : public mko::io::IMetaobjectImpl<DeviceRecord> {
public:
    DeviceRecord_metaobject() { set_tag("DeviceRecord"); }

    bool is_abstract() const override { return true; }

    // Project files have always read every element of their device list as a device
    // record, whatever its tag: an element no record class claims goes to the first
    // class that registered.
    mko::io::IMetaobject* resolve(const std::string& tag, bool must_find) override
    {
        if (mko::io::IMetaobject* found = MetaobjectBase::resolve(tag, false))
            return found;
        if (replacements() && !replacements()->empty())
            return replacements()->front();
        return MetaobjectBase::resolve(tag, must_find);
    }
};

} // namespace

mko::io::IMetaobject* instance(const DeviceRecord*)
{
    static DeviceRecord_metaobject metaobject;
    return &metaobject;
}

mko::io::IMetaobject* DeviceRecord::metaobject() const
{
    return instance(static_cast<const DeviceRecord*>(nullptr));
}

void DeviceRecord_metaobject_registrar()
{
    instance(static_cast<const DeviceRecord*>(nullptr));
}

} // namespace mko::core

#include "modules/rt/config/conf_data.h"

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;

// ---- records ---------------------------------------------------------------------------

void RTConfData::before_load()
{
    *this = RTConfData();
}

bool RTConfData::operator==(const RTConfData& other) const
{
#define RT_SAME(type, field, stem, format) && field == other.field
    return true RT_CONF_DATA_FIELDS(RT_SAME);
#undef RT_SAME
}

void AllConfData::before_load()
{
    rtAddr = 0;
    clear_status();
    clear_mode_codes();
}

void AllConfData::clear_status()
{
#define RT_CLEAR(type, field, stem, format) field = type{};
    RT_STATUS_FIELDS(RT_CLEAR)
#undef RT_CLEAR
}

void AllConfData::clear_mode_codes()
{
#define RT_CLEAR(type, field, stem, format) field = type{};
    RT_MODE_CODE_LEGALITY_FIELDS(RT_CLEAR)
    RT_MODE_CODE_DATA_FIELDS(RT_CLEAR)
#undef RT_CLEAR
}

void AllConfData::copy_mode_codes(const AllConfData& other)
{
#define RT_COPY(type, field, stem, format) field = other.field;
    RT_MODE_CODE_LEGALITY_FIELDS(RT_COPY)
    RT_MODE_CODE_DATA_FIELDS(RT_COPY)
#undef RT_COPY
}

bool AllConfData::operator==(const AllConfData& other) const
{
#define RT_SAME(type, field, stem, format) && field == other.field
    return true RT_ALL_CONF_DATA_FIELDS(RT_SAME);
#undef RT_SAME
}

// ---- metaobjects -----------------------------------------------------------------------

namespace {

class RTConfData_metaobject : public IMetaobjectImpl<RTConfData> {
#define RT_METAFIELD(type, field, stem, format) Metafield<RTConfData, type> field##_{&RTConfData::field, #field, format};
    RT_CONF_DATA_FIELDS(RT_METAFIELD)
#undef RT_METAFIELD

public:
    RTConfData_metaobject()
    {
        set_tag("RTConfData");
#define RT_APPEND(type, field, stem, format) append_field(field##_);
        RT_CONF_DATA_FIELDS(RT_APPEND)
#undef RT_APPEND
    }
};

class AllConfData_metaobject : public IMetaobjectImpl<AllConfData> {
#define RT_METAFIELD(type, field, stem, format) \
    Metafield<AllConfData, type> field##_{&AllConfData::field, #field, format};
    RT_ALL_CONF_DATA_FIELDS(RT_METAFIELD)
#undef RT_METAFIELD

public:
    AllConfData_metaobject()
    {
        set_tag("AllConfData");
#define RT_APPEND(type, field, stem, format) append_field(field##_);
        RT_ALL_CONF_DATA_FIELDS(RT_APPEND)
#undef RT_APPEND
    }
};

} // namespace

IMetaobject* instance(const RTConfData*)
{
    static RTConfData_metaobject metaobject;
    return &metaobject;
}

IMetaobject* instance(const AllConfData*)
{
    static AllConfData_metaobject metaobject;
    return &metaobject;
}

void AllConfData_metaobject_registrar()
{
    instance(static_cast<const AllConfData*>(nullptr));
}

void RTConfData_metaobject_registrar()
{
    instance(static_cast<const RTConfData*>(nullptr));
}

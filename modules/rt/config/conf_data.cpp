/*
 * Loads, checks, resets, compares and copies the terminal's data records, and describes them to
 * the archive code. Nearly all of it expands from the field tables, so a field's row there brings
 * it into both the comparison and the metaobject. Range checks follow the base class read, since
 * they test the loaded members. Each metaobject is built on its first request and then shared.
 */
#include "modules/rt/config/conf_data.h"

#include "framework/io/exceptions.h"
#include "framework/io/number_text.h"

#include <algorithm>
#include <iterator>

namespace {
// Terminal addresses are five bits; 31 is the broadcast address, which a terminal may be
// set to (it then answers nothing).
constexpr int kLastTerminalAddress = 31;
} // namespace

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;

// ---- records ---------------------------------------------------------------------------

void RTConfData::before_load()
{
    *this = RTConfData();
}

// The four codes are the only values accepted, not the ends of a range: 0x1000 lies between two of
// them and is refused, reported as 1000.
void RTConfData::deserialize(mko::io::IArchiveNode& node)
{
    ISerializableImpl::deserialize(node);
    constexpr int kStackCodes[] = {0x0000, 0x2000, 0x4000, 0x6000};
    if (std::find(std::begin(kStackCodes), std::end(kStackCodes), cmdStackSize) == std::end(kStackCodes))
        throw mko::io::number_out_of_range(mko::io::format_int("%04X", cmdStackSize), "cmdStackSize",
                                           "0000, 2000, 4000, 6000");
}

bool RTConfData::operator==(const RTConfData& other) const
{
// Each row adds one && term, and the leading true gives the first one a left side; a field missing
// from the table would not be compared.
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

void AllConfData::deserialize(mko::io::IArchiveNode& node)
{
    ISerializableImpl::deserialize(node);
    mko::io::require_in_range(node, "rtAddr", rtAddr, 0, kLastTerminalAddress);
}

// type{} gives each field its zero value, false for a bool.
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

// Takes the legality and data fields only; the address and the status stay as they are.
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
// A row for cmdStackSize would give a member cmdStackSize_ with the archive name cmdStackSize.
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

// The argument is never read; its type alone picks the overload, which is why the registrars can
// pass null.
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

// Asking for the metaobject is enough to build it.
void AllConfData_metaobject_registrar()
{
    instance(static_cast<const AllConfData*>(nullptr));
}

void RTConfData_metaobject_registrar()
{
    instance(static_cast<const RTConfData*>(nullptr));
}

/*
 * Reads the two stack sizes, checks them and turns them into register codes; a metaobject built on
 * first use ties the members to their archive names.
 */
#include "modules/mt/stack_sizes.h"

#include "framework/io/exceptions.h"

namespace mt {

void StackSizes::before_load()
{
    cmd = MT_CSTACK_SIZE_64;
    data = MT_DSTACK_SIZE_2K;
}

void StackSizes::deserialize(mko::io::IArchiveNode& node)
{
    // The checks test the members just read, so the base call has to come first.
    ISerializableImpl::deserialize(node);
    mko::io::require_in_range(node, "cmd", cmd, MT_CSTACK_SIZE_64, MT_CSTACK_SIZE_4096);
    mko::io::require_in_range(node, "data", data, MT_DSTACK_SIZE_512, MT_DSTACK_SIZE_64K);
}

// MT_CSTACK_SIZE_1024 is 2, so its code is 2 << 11 = 0x1000.
uint16_t StackSizes::cmd_code() const
{
    if (cmd < MT_CSTACK_SIZE_64 || cmd > MT_CSTACK_SIZE_4096)
        return 0;
    return uint16_t(cmd << 11);
}

// Counts down from the largest size: MT_DSTACK_SIZE_2K is 2, so its code is (7 - 2) << 8 = 0x0500,
// and 64K gives 0.
uint16_t StackSizes::data_code() const
{
    if (data < MT_DSTACK_SIZE_512 || data > MT_DSTACK_SIZE_64K)
        return 0;
    return uint16_t((MT_DSTACK_SIZE_64K - data) << 8);
}

namespace {

class StackSizes_metaobject : public mko::io::IMetaobjectImpl<StackSizes> {
    mko::io::Metafield<StackSizes, StackSizes::Cmd> cmd_{&StackSizes::cmd, "cmd"};
    mko::io::Metafield<StackSizes, StackSizes::Data> data_{&StackSizes::data, "data"};

public:
    StackSizes_metaobject()
    {
        set_tag("StackSizes");
        append_field(cmd_);
        append_field(data_);
    }
};

StackSizes_metaobject& the_metaobject()
{
    static StackSizes_metaobject metaobject;
    return metaobject;
}

} // namespace

mko::io::IMetaobject* instance(const StackSizes*)
{
    return &the_metaobject();
}

void StackSizes_metaobject_registrar()
{
    the_metaobject();
}

} // namespace mt

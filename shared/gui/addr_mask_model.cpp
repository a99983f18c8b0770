/*
 * Answers, for a terminal, a subaddress and a direction, which command-word pattern they form and
 * whether such messages are recorded. A message passes only if both its terminal's flag and the
 * subaddress flag for its direction are on. The rest describes the flag arrays to the
 * serialization framework through two metaobjects, each a single shared instance.
 */
#include "shared/gui/addr_mask_model.h"

#include <algorithm>

namespace mt {

void RtAddrState::before_load()
{
    std::fill(std::begin(in_), std::end(in_), true);
    std::fill(std::begin(out_), std::end(out_), true);
}

RtAddrState::Coverage RtAddrState::coverage() const
{
    // Both directions count together, so all on means 2 * 32 = 64 flags.
    const auto on = std::count(std::begin(in_), std::end(in_), true) + std::count(std::begin(out_), std::end(out_), true);
    if (on == 2 * kCount)
        return AllOn;
    return on == 0 ? NoneOn : SomeOn;
}

void AddrMaskModel::before_load()
{
    std::fill(std::begin(rt_addrs_), std::end(rt_addrs_), true);
}

namespace {
constexpr uint16_t kTransmitBit = 0x400;

uint16_t command_pattern(int rt, int sa, bool transmit)
{
    // Terminal 5, subaddress 3, transmit gives 0x2800 | 0x400 | 0x60 = 0x2C60. Nothing is masked
    // here: a subaddress above 31 would spill into the direction bit.
    return uint16_t(rt << 11 | (transmit ? kTransmitBit : 0) | sa << 5);
}
} // namespace

MsgSelect AddrMaskModel::receive_select(int rt, int sa) const
{
    // A terminal that is off overrides its subaddress flags without changing them. Both arguments
    // are used as array indexes, so they must lie in 0 to 31.
    return {command_pattern(rt, sa, false), rt_addrs_[rt] && sub_addrs_[rt].in_[sa]};
}

MsgSelect AddrMaskModel::transmit_select(int rt, int sa) const
{
    return {command_pattern(rt, sa, true), rt_addrs_[rt] && sub_addrs_[rt].out_[sa]};
}

namespace {

constexpr const char* kOnOff = "ON OFF";

class RtAddrState_metaobject : public mko::io::IMetaobjectImpl<RtAddrState> {
    mko::io::Metafield<RtAddrState, bool[RtAddrState::kCount]> in_{&RtAddrState::in_, "in_", kOnOff};
    mko::io::Metafield<RtAddrState, bool[RtAddrState::kCount]> out_{&RtAddrState::out_, "out_", kOnOff};

public:
    RtAddrState_metaobject()
    {
        set_tag("RtAddrState");
        append_field(in_);
        append_field(out_);
    }
};

class AddrMaskModel_metaobject : public mko::io::IMetaobjectImpl<AddrMaskModel> {
    mko::io::Metafield<AddrMaskModel, bool[AddrMaskModel::kCount]> rt_addrs_{&AddrMaskModel::rt_addrs_, "rt_addrs_",
                                                                             kOnOff};
    mko::io::Metafield<AddrMaskModel, RtAddrState[AddrMaskModel::kCount]> sub_addrs_{&AddrMaskModel::sub_addrs_,
                                                                                     "sub_addrs_"};

public:
    AddrMaskModel_metaobject()
    {
        set_tag("AddrMaskModel");
        append_field(rt_addrs_);
        append_field(sub_addrs_);
    }
};

RtAddrState_metaobject& state_metaobject()
{
    // Built on the first call and shared by every later one.
    static RtAddrState_metaobject metaobject;
    return metaobject;
}

AddrMaskModel_metaobject& mask_metaobject()
{
    static AddrMaskModel_metaobject metaobject;
    return metaobject;
}

} // namespace

// The argument is never read; its type alone selects the overload, so a null pointer will do.
mko::io::IMetaobject* instance(const RtAddrState*)
{
    return &state_metaobject();
}

mko::io::IMetaobject* instance(const AddrMaskModel*)
{
    return &mask_metaobject();
}

void RtAddrState_metaobjects_registrar()
{
    // The calls are made only to construct the statics; the element type of sub_addrs_ comes
    // before the class that contains it.
    state_metaobject();
    mask_metaobject();
}

} // namespace mt

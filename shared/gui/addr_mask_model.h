#pragma once
// The bus monitor's address filter: which terminals, and per terminal which subaddresses
// in which direction, the monitor records. The filter panel of this folder edits it; the
// monitor module stores it in its configuration and hands it to the adapter.

#include "framework/io/metadata.h"

#include <cstdint>

namespace mt {

// The subaddress filter of one terminal; subaddresses 0 and 31 are filtered like any other.
class RtAddrState : public mko::io::ISerializableImpl<RtAddrState, mko::io::ISerializableImplBase> {
public:
    static constexpr int kCount = 32;
    enum Coverage { AllOn = 0, SomeOn = 1, NoneOn = 2 };

    RtAddrState() { before_load(); }
    // Everything on.
    void before_load() override;

    // How many of the 64 receive and transmit flags are on.
    Coverage coverage() const;

    bool in_[kCount];  // receive (T/R bit 0), by subaddress
    bool out_[kCount]; // transmit (T/R bit 1), by subaddress
};

// One selection handed to the adapter: a command-word pattern (word count 0) and whether
// messages of that terminal, direction and subaddress are recorded.
struct MsgSelect {
    uint16_t cw = 0;
    bool on = false;
};

class AddrMaskModel : public mko::io::ISerializableImpl<AddrMaskModel, mko::io::ISerializableImplBase> {
public:
    static constexpr int kCount = 32;

    // Records everything.
    AddrMaskModel() { before_load(); }
    // Every terminal on; the subaddress filters stay as they are (each resets itself).
    void before_load() override;

    MsgSelect receive_select(int rt, int sa) const;
    MsgSelect transmit_select(int rt, int sa) const;

    bool rt_addrs_[kCount];           // a terminal that is off records nothing
    RtAddrState sub_addrs_[kCount];   // by terminal address
};

mko::io::IMetaobject* instance(const RtAddrState*);
mko::io::IMetaobject* instance(const AddrMaskModel*);

// Builds the "RtAddrState" and "AddrMaskModel" metaobjects at start-up, in that order.
void RtAddrState_metaobjects_registrar();

} // namespace mt

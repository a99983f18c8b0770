#pragma once
// The communication configuration that the bus controller's, remote terminal's and
// monitor's configurations share, stored as the "ComConf" record.

#include "framework/core/model/conf_enums.h"
#include "framework/io/metadata.h"

#include <cstdint>

struct ComConf : mko::io::ISerializableImpl<ComConf, mko::io::ISerializableImplBase> {
    bool check2usecInterval = true;
    bool enableChec2userInterval = true; // not saved: the user may change the check above
    bool notUseGroupMsgs = false;
    Conf::RamLocation ramLocation = Conf::RamOnCrystal;
    bool ramCutTo4kw = false;
    int32_t ramOnCrystalSize = 4;                              // not saved
    int32_t ramOnBoardSize = 64;                               // not saved
    Conf::AvailableFreq availableFreq = Conf::AvailableFreqAll; // not saved
    Conf::Freq freq = Conf::Freq16MHz;
    Conf::TimeQuant timeQuant = Conf::TimeQuant_64usec;
    Conf::Timeout timeout = Conf::Timeout_18_5usec;
    bool externalPower = true;
    // Not saved: the adapter's power can be switched, so "Power" is written. It describes
    // the adapter in hand, which a reset does not change; only construction sets it.
    bool controlPower = false;

    // Every default except controlPower. While a record is being read, externalPower is
    // kept as well: records of adapters whose power cannot be switched carry no "Power",
    // and reading one must not change the power source chosen for the adapter in hand.
    void before_load() override;
    // "Power" is written only when controlPower is set.
    void serialize(mko::io::IArchiveNode& node) override;
    void deserialize(mko::io::IArchiveNode& node) override;

private:
    bool reading_ = false;
};

mko::io::IMetaobject* instance(const ComConf*);

// Builds the "ComConf" metaobject and registers the enumerations' meta-types at start-up.
void ComConf_metaobject_registrar();

#pragma once
// The terminal's two data records: its options (RTConfData) and its address, status-word
// flags, mode-command legality and mode-command data words (AllConfData). Both are plain
// persistent records; their members come from the tables of conf_fields.h.

#include "framework/io/metadata.h"
#include "modules/rt/config/conf_fields.h"

#include <QtGlobal>

class RTConfData : public mko::io::ISerializableImpl<RTConfData, mko::io::ISerializableImplBase> {
public:
    RTConfData() = default;
    RTConfData(const RTConfData&) = default;
    RTConfData& operator=(const RTConfData&) = default;

    // Every field 0 or false.
    void before_load() override;
    // Reads, then refuses a command-stack size code other than 0000, 2000, 4000 and 6000:
    // the adapter takes no other.
    void deserialize(mko::io::IArchiveNode& node) override;
    bool operator==(const RTConfData& other) const;
    bool operator!=(const RTConfData& other) const { return !(*this == other); }

#define RT_DATA_MEMBER(type, field, stem, format) type field{};
    RT_CONF_DATA_FIELDS(RT_DATA_MEMBER)
#undef RT_DATA_MEMBER
};

class AllConfData : public mko::io::ISerializableImpl<AllConfData, mko::io::ISerializableImplBase> {
public:
    AllConfData() = default;
    AllConfData(const AllConfData&) = default;
    AllConfData& operator=(const AllConfData&) = default;

    // rtAddr 0, then clear_status(), then clear_mode_codes().
    void before_load() override;
    // Reads, then refuses a terminal address beyond 0..31: the adapter keeps its low five
    // bits, so 32 would answer as terminal 0 and 63 sit on the broadcast address.
    void deserialize(mko::io::IArchiveNode& node) override;
    // The twelve status flags false (useAltstatus included).
    void clear_status();
    // The thirty legality flags false and the eight data words 0.
    void clear_mode_codes();
    // Takes the thirty legality flags and the eight data words of `other`; the address and
    // the status flags stay.
    void copy_mode_codes(const AllConfData& other);
    bool operator==(const AllConfData& other) const;
    bool operator!=(const AllConfData& other) const { return !(*this == other); }

#define RT_DATA_MEMBER(type, field, stem, format) type field{};
    RT_ALL_CONF_DATA_FIELDS(RT_DATA_MEMBER)
#undef RT_DATA_MEMBER
};

mko::io::IMetaobject* instance(const RTConfData*);
mko::io::IMetaobject* instance(const AllConfData*);

// Build the "AllConfData" and "RTConfData" metaobjects at start-up.
void AllConfData_metaobject_registrar();
void RTConfData_metaobject_registrar();

#pragma once
// The sizes of the monitor's two adapter stacks (commands and data) and the register codes
// that select them.

#include "framework/io/metadata.h"

#include <cstdint>

namespace mt {

class StackSizes : public mko::io::ISerializableImpl<StackSizes, mko::io::ISerializableImplBase> {
public:
    // Entries of the command stack (each 4 words). A fixed underlying type, so that any
    // number is a value the member can hold; reading refuses one outside the table.
    enum Cmd : int { MT_CSTACK_SIZE_64 = 0, MT_CSTACK_SIZE_256 = 1, MT_CSTACK_SIZE_1024 = 2, MT_CSTACK_SIZE_4096 = 3 };
    // Words of the data stack: 512 << value.
    enum Data : int {
        MT_DSTACK_SIZE_512 = 0,
        MT_DSTACK_SIZE_1K = 1,
        MT_DSTACK_SIZE_2K = 2,
        MT_DSTACK_SIZE_4K = 3,
        MT_DSTACK_SIZE_8K = 4,
        MT_DSTACK_SIZE_16K = 5,
        MT_DSTACK_SIZE_32K = 6,
        MT_DSTACK_SIZE_64K = 7,
    };

    StackSizes() { before_load(); }
    void before_load() override;
    // Reads, then refuses a size outside its table (the adapter has no other stack).
    void deserialize(mko::io::IArchiveNode& node) override;

    // The values of virtual registers 0x71800 and 0x70700; 0 for a value outside the table.
    uint16_t cmd_code() const;
    uint16_t data_code() const;

    Cmd cmd = MT_CSTACK_SIZE_64;
    Data data = MT_DSTACK_SIZE_2K;
};

mko::io::IMetaobject* instance(const StackSizes*);

// Builds the "StackSizes" metaobject at start-up.
void StackSizes_metaobject_registrar();

} // namespace mt

MKO_ENUM_NAMES(mt::StackSizes::Cmd, {0, "MT_CSTACK_SIZE_64"}, {1, "MT_CSTACK_SIZE_256"}, {2, "MT_CSTACK_SIZE_1024"},
               {3, "MT_CSTACK_SIZE_4096"});
MKO_ENUM_NAMES(mt::StackSizes::Data, {0, "MT_DSTACK_SIZE_512"}, {1, "MT_DSTACK_SIZE_1K"}, {2, "MT_DSTACK_SIZE_2K"},
               {3, "MT_DSTACK_SIZE_4K"}, {4, "MT_DSTACK_SIZE_8K"}, {5, "MT_DSTACK_SIZE_16K"},
               {6, "MT_DSTACK_SIZE_32K"}, {7, "MT_DSTACK_SIZE_64K"});

#pragma once
// Command stacks (BC frame stack, RT and MT command stacks): writing entries
// and the retrieval rules the trace watchers rely on.

#include "library.h"

namespace vx3::ring {

// Writes `entry` at `index` (RAM words and shadow), complete and marked new.
int32_t write_at(Library &lib, Adapter &adapter, CommandRing &ring, uint32_t index, StackEntry entry);
// Writes at the write position and advances it; `wrapped` tells whether it went round to 0.
int32_t append(Library &lib, Adapter &adapter, CommandRing &ring, const StackEntry &entry, bool &wrapped);

// MSP_NEXT_MESSAGE: the entry at the read position if it is new (43 otherwise);
// an index: the entry as it is now, marks and position untouched.
int32_t retrieve(Library &lib, Adapter &adapter, CommandRing &ring, uint16_t index, msp_Message &out);
int32_t read_word(const CommandRing &ring, int entry, int word, uint16_t &value);
int32_t entry_status(const CommandRing &ring, int entry, int &status);

} // namespace vx3::ring

#pragma once
// The monitor engine: records the bus transactions its selection table selects.

#include "library.h"

namespace vx3::mt {

int32_t start(Adapter &adapter);   // 41 unless both rings are loaded
void stop(Adapter &adapter);

// Whether the adapter records at all (MT mode, recording).
inline bool recording(const Adapter &adapter) { return adapter.mode == Mode::mt && adapter.mt.recording; }

// Entry error bits of a message with every expected word present.
constexpr uint16_t kAllPresent = 0x0100;

// One attempt of a transaction, as seen on the bus.
void record(Library &lib, Adapter &adapter, const Transaction &transaction, const Attempt &attempt);

// A message the monitor decoded from word events, with the entry error bits it found
// (bus B is added here, as for transactions).
void record_decoded(Library &lib, Adapter &adapter, const Transaction &message, const Attempt &attempt,
                    uint16_t errors);

// Selection bits of the box cw0..cw1 (address, T/R and subaddress fields).
int32_t select(Library &lib, Adapter &adapter, uint16_t cw0, uint16_t cw1, bool on);

} // namespace vx3::mt

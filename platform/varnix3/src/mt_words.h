#pragma once
// The word decoder of a monitor: on the word level of the bus (generator words and
// the terminals' answers to them) a recording monitor builds messages word by word,
// as a real monitor does, and stores them like the BC's transactions: same entry
// layout, time tags, selection and error bits for what it could not take.

#include "library.h"

namespace vx3::mtword {

// A word of another source starts on the bus.
void hear(Library &lib, Adapter &adapter, const BusWord &word);

// When a message in progress ends by silence (no more data, no status in time).
bool next_event(const Adapter &adapter, uint64_t &when_ns);
void run_event(Library &lib, Adapter &adapter);

// Forgets the messages in progress (stop, reset, new mode, close).
void reset(Adapter &adapter);

} // namespace vx3::mtword

#pragma once
// The word decoder of a terminal: on the word level of the bus (generator words)
// a terminal takes in a command and its data word by word, judges the message as
// the atomic BC path does, and answers with words of its own.

#include "library.h"

namespace vx3::rtword {

// A word of another source starts on the bus.
void hear(Library &lib, Adapter &adapter, const BusWord &word);

// The decision on a message taken in: when its answer is due, or when it is given up.
bool next_event(const Adapter &adapter, uint64_t &when_ns);
void run_event(Library &lib, Adapter &adapter);

// Forgets the message in progress (reset, new mode, close).
void reset(Adapter &adapter);

} // namespace vx3::rtword

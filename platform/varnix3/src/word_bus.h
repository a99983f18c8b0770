#pragma once
// The word level of a bus: generator words and the terminals' answers to them.
// A word is announced once it is known (a terminal knows its whole answer when
// it decides); the bus hands it to the listeners of its bus when its start comes,
// before any engine event of the same instant. BC transactions stay atomic and
// never pass through here.

#include "library.h"

namespace vx3::words {

// Announces a word of `source` on its bus; a detached adapter's words go nowhere.
void announce(Library &lib, const Adapter &source, const BusWord &word);

// The earliest start among announced words.
bool next_event(const Library &lib, uint64_t &when_ns);
// Hands the earliest announced word to the terminals and generators of its bus.
void run_event(Library &lib);

// Forgets the words `device` announced that have not started (its reset or new mode).
void drop_from(Library &lib, int device);

} // namespace vx3::words

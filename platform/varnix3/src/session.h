#pragma once
// The objects of an adapter's session: creation in adapter RAM, destruction,
// and reclamation at mode selection and close (never at reset: a trace watcher
// still reads the stacks after the program resets the adapter).

#include "library.h"

namespace vx3::session {

// Empties the session and prepares the allocator for a new mode in `window` words.
void begin(Library &lib, Adapter &adapter, Mode mode, uint32_t window);
// Stops the engines, makes every object handle stale and frees the RAM.
void reclaim(Library &lib, Adapter &adapter);

int32_t create_frame(Library &lib, Adapter &adapter, uint16_t period, uint32_t count, int &handle);
int32_t create_message(Library &lib, Adapter &adapter, const Message &prototype, int &handle);
int32_t create_stack(Library &lib, Adapter &adapter, Kind kind, uint32_t entries, int &handle);
int32_t create_data_ring(Library &lib, Adapter &adapter, uint32_t words, int &handle);
int32_t create_buffer(Library &lib, Adapter &adapter, int &handle);

// Stops whatever engine uses the object, frees it and makes its handle stale.
void destroy(Library &lib, Adapter &adapter, Object &object);

// Zeroes the ring's entries in RAM and in the shadow; positions back to 0.
int32_t clear_ring(Library &lib, Adapter &adapter, CommandRing &ring);

// The command ring behind a stack handle's object (frame, RT or MT stack), or null.
CommandRing *ring_of(Object *object);

} // namespace vx3::session

#pragma once
// The remote-terminal engine: which commands a terminal takes part in, what it
// answers, and what it records once the message has ended.

#include "library.h"

namespace vx3::rt {

// Whether the adapter takes part in `command`: RT mode, answering switched on,
// a command stack loaded, and the command addressed to it or broadcast with
// group messages in use. A broadcast transmit of a data subaddress is ignored.
bool listens(Library &lib, Adapter &adapter, uint16_t command, bool &broadcast);

// What the transmitter of RT->RT gave its receiver.
enum class Transmitter {
    answered,      // its status and every data word (or no RT->RT at all)
    silent,        // nothing: the receiver's wait for its status timed out
    short_of_data  // its status, then fewer data words than commanded
};

// What the terminal answers to `command`. `incoming` holds the data words it
// receives (BC or transmitting RT); `transmitter` says what a receiver of RT->RT
// got from the transmitter.
RtDecision decide(Library &lib, Adapter &adapter, uint16_t command, bool broadcast,
                  Transmitter transmitter = Transmitter::answered);

// Applies the decision when the message ends: buffers, mode-code effects, the
// kept status and command, and the stack entry.
void apply(Library &lib, Adapter &adapter, const RtDecision &decision, const Transaction &transaction,
           const Attempt &attempt);

// A message the word decoder took in badly (invalid word, wrong word count): no
// answer, the message-error bit pending in the kept status, and a stack entry with `errors`.
void record_bad_message(Library &lib, Adapter &adapter, uint16_t command, uint16_t command2, bool broadcast,
                        int channel, uint64_t start_ns, uint16_t errors);

// The terminal's own address (register 0x21, bits 0-4).
uint16_t own_address(Library &lib, Adapter &adapter);

// Legality and busy bits in RAM; e = class << 6 | T/R << 5 | sa.
int32_t set_legality_bits(Library &lib, Adapter &adapter, uint32_t e, uint32_t illegal_mask, uint32_t touched);
int32_t set_busy_bit(Library &lib, Adapter &adapter, uint32_t e, bool busy);

} // namespace vx3::rt

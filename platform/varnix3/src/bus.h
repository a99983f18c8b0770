#pragma once
// The simulated dual-redundant bus. A BC message is one transaction: worked
// out when it starts (who answers, with what, how long it takes) and applied to
// the terminals and monitors of the bus when it ends. Times are in nanoseconds
// here, because the response time-outs have half microseconds.

#include "library.h"

namespace vx3::bus {

constexpr uint64_t kNsPerUs = 1000;
constexpr uint64_t kWordNs = 20 * kNsPerUs;
constexpr uint64_t kResponseGapNs = 4 * kNsPerUs;

// No-response time-out of register 9 (field 0x0600), in ns.
uint64_t timeout_ns(uint16_t config5);

// Which data words the BC sends for a format, and which it expects back.
uint8_t words_sent_by_bc(uint16_t format, uint16_t command);

// Fills the outcome, the responses, the terminals' decisions and the attempts
// (the first at `start_ns` on `channel`, retries as the BC's registers say).
// The BC's command words and data must already be in `t`.
void evaluate(Library &lib, Adapter &bc_adapter, Transaction &t, uint64_t start_ns, int channel,
              bool retry_allowed);

// Applies a transaction to every terminal and monitor of its bus.
void commit(Library &lib, const Transaction &t);

// Result bits of the BC's stack entry.
uint16_t bc_errors(const Transaction &t);

} // namespace vx3::bus

#pragma once
// Access handles (the back door) and the bridge's local registers.

#include "library.h"

namespace vx3::backdoor {

// The memory an access handle reaches through a bank.
int32_t bank_window(const Adapter &adapter, int bank, Window &window);
int32_t switch_bank(Adapter &adapter, Handle &access, int bank);

int32_t read_bridge(const Adapter &adapter, unsigned index, uint32_t &value);
int32_t write_bridge(Adapter &adapter, unsigned index, uint32_t value);

} // namespace vx3::backdoor

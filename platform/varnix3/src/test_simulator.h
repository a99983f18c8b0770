#pragma once
// The built-in test simulator behind vx3emu_use_test_simulator. It follows the
// same rules as the program's simulator and, being a test tool, aborts the
// process when the library breaks one of the callback rules.

#include "varnix3.h"

#include <cstdint>

namespace vx3::testsim {

// count devices: the standard nine (type_ids null, count <= 9) or the given types.
bool configure(int count, const uint32_t *type_ids);
bool any_device_open();
void forget();
const null_SimulatorTable &table();

} // namespace vx3::testsim

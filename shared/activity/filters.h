#pragma once
// Which error flags of an exchange mean that its command word itself failed, so that no
// terminal can be credited with the exchange.

#include <cstdint>

// `mode`: the device's mode flags (1 bus controller, 4 monitor). `commandWordNumber`:
// 0 for the first command word of the message, 1 for the second (RT to RT transfers).
bool commandWordFailed(uint16_t mode, int commandWordNumber, uint16_t errors);

// The record layouts the program relies on. The message record and the older
// device record hold no pointers, so their byte layout is fixed; the newer
// device record holds pointers and is read by field name only.
#include "varnix3.h"

#include <cstddef>

static_assert(sizeof(msp_Message) == 88, "msp_Message is 88 bytes");
static_assert(offsetof(msp_Message, format) == 0);
static_assert(offsetof(msp_Message, wordCount) == 2);
static_assert(offsetof(msp_Message, lib4) == 4);
static_assert(offsetof(msp_Message, command) == 6);
static_assert(offsetof(msp_Message, command2) == 8);
static_assert(offsetof(msp_Message, data) == 10);
static_assert(offsetof(msp_Message, status) == 74);
static_assert(offsetof(msp_Message, status2) == 76);
static_assert(offsetof(msp_Message, lib78) == 78);
static_assert(offsetof(msp_Message, errors) == 80);
static_assert(offsetof(msp_Message, timeTag) == 82);
static_assert(offsetof(msp_Message, lib84) == 84);

static_assert(sizeof(msp_REGVALUE) == 8, "code, value and padding");

static_assert(sizeof(msp_DeviceInfo) == 32);
static_assert(offsetof(msp_DeviceInfo, bus_type) == 20);
static_assert(offsetof(msp_DeviceInfo, cache_kind) == 24);
static_assert(offsetof(msp_DeviceInfo, busy) == 28);

static_assert(sizeof(null_SimulatorTable) == 7 * sizeof(void *), "seven entries");

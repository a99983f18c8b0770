#pragma once
// The BC message record: how msp_FormatMessage fills it, and the check
// msp_CreateMessage makes again before a message enters adapter RAM.

#include "objects.h"

namespace vx3::message_format {

// Fills `out` (already zeroed by the caller) or returns 50.
int32_t format(msp_Message &out, int type, uint8_t rt, uint8_t sa, uint8_t a5, uint16_t a6, uint8_t wc,
               const uint16_t *data, uint32_t flags);

// A record's format, commands and word count agree; on success fills the message.
int32_t to_message(const msp_Message &record, Message &out);

} // namespace vx3::message_format

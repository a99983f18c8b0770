#pragma once
#include <cstdint>

namespace vx3 {

// The calling thread's last error, as msp_GetLastError reports it.
int32_t last_error();
void set_last_error(int32_t code);

// The slot null_SetError fills while a simulator callback runs on this thread.
void begin_callback();
int32_t end_callback();   // returns the code the callback reported, 0 for none
bool in_callback();
void report_callback_error(int32_t code);

} // namespace vx3

/*
 * Keeps the last error and the callback's error slot per thread, so threads never see each other's
 * codes; begin_callback zeroes the slot, so a silent callback yields 0.
 */
#include "last_error.h"

namespace vx3 {

namespace {
thread_local int32_t t_last_error = 0;
thread_local int32_t t_callback_error = 0;
thread_local bool t_in_callback = false;
}

int32_t last_error() { return t_last_error; }
void set_last_error(int32_t code) { t_last_error = code; }

void begin_callback()
{
    t_callback_error = 0;
    t_in_callback = true;
}

int32_t end_callback()
{
    t_in_callback = false;
    return t_callback_error;
}

bool in_callback() { return t_in_callback; }
void report_callback_error(int32_t code) { t_callback_error = code; }

} // namespace vx3

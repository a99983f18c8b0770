// Entry point of the word generator's set-up; its RAM calls are with the other RAM calls.
#include "entry.h"
#include "wg.h"

using namespace vx3;

extern "C" {

msp_ERROR msp_WG_QuickConfig(int h, int a, int b)
{
    return handle_status_entry(
        "msp_WG_QuickConfig", h, Expect::adapter,
        [&](Library &lib, Adapter &adapter, Handle &) -> int32_t { return wg::configure(lib, adapter); }, a, b);
}

} // extern "C"

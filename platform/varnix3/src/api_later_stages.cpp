// Entry points of the word generator. It arrives with the word-level bus; until
// then the call answers "unsupported function" (13) instead of pretending to succeed.
#include "entry.h"

using namespace vx3;

extern "C" {

msp_ERROR msp_WG_QuickConfig(int h, int a, int b)
{
    return status_entry("msp_WG_QuickConfig", Needs::started, [] { return MSP_ERR_UNSUPPORTED_FUNCTION; }, h, a,
                        b);
}

} // extern "C"

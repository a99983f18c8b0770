// The lazy advance: every entry point first runs the engine events that are
// due, in time order and in the calling thread. Only the BC has events of its
// own; terminals and monitors act inside the BC's transactions.
#include "bc.h"
#include "bus.h"
#include "library.h"

#include <cstdint>

namespace vx3 {

void Library::advance()
{
    const uint64_t now_ns = clock.advance() * bus::kNsPerUs;
    for (;;) {
        Adapter *next = nullptr;
        uint64_t earliest = UINT64_MAX;
        for (Adapter &adapter : adapters) {
            uint64_t when = 0;
            // Strictly earlier wins, so equal times run in device-number order.
            if (bc::next_event(adapter, when) && when <= now_ns && when < earliest) {
                earliest = when;
                next = &adapter;
            }
        }
        if (next == nullptr)
            return;
        bc::run_event(*this, *next);
    }
}

} // namespace vx3

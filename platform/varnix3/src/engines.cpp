// The lazy advance: every entry point first runs the engine events that are
// due, in time order and in the calling thread. The BC, the word generator and
// the word decoders of terminals and monitors have events of their own; terminals and monitors
// act inside the BC's transactions. Words that start on a bus are handed out
// before any engine event of the same instant, so an engine deciding at that
// instant already knows them.
#include "bc.h"
#include "bus.h"
#include "library.h"
#include "mt_words.h"
#include "rt_words.h"
#include "wg.h"
#include "word_bus.h"

#include <cstdint>

namespace vx3 {

void Library::advance()
{
    const uint64_t now_ns = clock.advance() * bus::kNsPerUs;
    for (;;) {
        enum class Source { none, words, bc, wg, rt_words, mt_words } source = Source::none;
        Adapter *next = nullptr;
        uint64_t earliest = UINT64_MAX;
        uint64_t when = 0;
        if (words::next_event(*this, when) && when <= now_ns) {
            earliest = when;
            source = Source::words;
        }
        const auto consider = [&](bool has, Source s, Adapter &adapter) {
            // Strictly earlier wins, so equal times run in device-number order.
            if (has && when <= now_ns && when < earliest) {
                earliest = when;
                source = s;
                next = &adapter;
            }
        };
        for (Adapter &adapter : adapters) {
            consider(bc::next_event(adapter, when), Source::bc, adapter);
            consider(wg::next_event(adapter, when), Source::wg, adapter);
            consider(rtword::next_event(adapter, when), Source::rt_words, adapter);
            consider(mtword::next_event(adapter, when), Source::mt_words, adapter);
        }
        switch (source) {
        case Source::none: return;
        case Source::words: words::run_event(*this); break;
        case Source::bc: bc::run_event(*this, *next); break;
        case Source::wg: wg::run_event(*this, *next); break;
        case Source::rt_words: rtword::run_event(*this, *next); break;
        case Source::mt_words: mtword::run_event(*this, *next); break;
        }
    }
}

} // namespace vx3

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

namespace {

enum class Source { none, words, bc, wg, rt_words, mt_words };

struct NextEvent {
    Source source = Source::none;
    Adapter *adapter = nullptr;
    uint64_t when_ns = UINT64_MAX;
};

// The earliest event of any engine, due or not.
NextEvent earliest_event(Library &lib)
{
    NextEvent next;
    uint64_t when = 0;
    if (words::next_event(lib, when)) {
        next.when_ns = when;
        next.source = Source::words;
    }
    const auto consider = [&](bool has, Source s, Adapter &adapter) {
        // Strictly earlier wins, so equal times run in device-number order.
        if (has && when < next.when_ns) {
            next.when_ns = when;
            next.source = s;
            next.adapter = &adapter;
        }
    };
    for (Adapter &adapter : lib.adapters) {
        consider(bc::next_event(adapter, when), Source::bc, adapter);
        consider(wg::next_event(adapter, when), Source::wg, adapter);
        consider(rtword::next_event(adapter, when), Source::rt_words, adapter);
        consider(mtword::next_event(adapter, when), Source::mt_words, adapter);
    }
    return next;
}

void run(Library &lib, const NextEvent &event)
{
    switch (event.source) {
    case Source::none: return;
    case Source::words: words::run_event(lib); return;
    case Source::bc: bc::run_event(lib, *event.adapter); return;
    case Source::wg: wg::run_event(lib, *event.adapter); return;
    case Source::rt_words: rtword::run_event(lib, *event.adapter); return;
    case Source::mt_words: mtword::run_event(lib, *event.adapter); return;
    }
}

} // namespace

void Library::advance()
{
    NextEvent next = earliest_event(*this);
    const uint64_t now_ns =
        clock.advance(next.source == Source::none ? Clock::kNothingDue : next.when_ns / bus::kNsPerUs) * bus::kNsPerUs;
    for (; next.source != Source::none && next.when_ns <= now_ns; next = earliest_event(*this))
        run(*this, next);
}

} // namespace vx3

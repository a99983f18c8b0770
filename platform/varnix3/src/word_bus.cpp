/*
 * Holds the announced words of each bus until their start time and then delivers them. announce
 * appends to the bus's list in lib.bus_words, next_event reports the earliest start over all
 * buses, and run_event removes that word, traces it and hands it to the other adapters on the bus
 * according to their mode. The lists are not sorted; the earliest word is searched for each time.
 */
#include "word_bus.h"

#include "bus.h"
#include "mt_words.h"
#include "rt_words.h"
#include "wg.h"

#include <algorithm>

namespace vx3::words {

namespace {

// Once a trace is full, further words go unrecorded, but they are still delivered.
constexpr size_t kMaxTraceItems = 200000;
constexpr size_t kExpectedWords = 64;   // a terminal's answer at most 33, plus generator words

bool valid_bus(const Library &lib, int bus) { return bus >= 0 && size_t(bus) < lib.bus_words.size(); }

void trace(Library &lib, int bus, const BusWord &word)
{
    auto &bus_trace = lib.bus_traces[size_t(bus)];
    if (!bus_trace.enabled || bus_trace.items.size() >= kMaxTraceItems)
        return;
    BusTraceItem item;
    // Integer division drops the part below a microsecond.
    item.start_us = word.start / bus::kNsPerUs;
    item.end_us = word.end / bus::kNsPerUs;
    item.kind = 2;
    item.channel = word.channel;
    item.source_device = word.source_device;
    item.words[0] = word.value;
    item.nwords = 1;
    item.valid_mask = word.valid ? 1 : 0;
    item.fault = int(word.fault);
    bus_trace.items.push_back(item);
}

// Position of the earliest word of a bus; ties keep the order of announcement.
size_t earliest(const std::vector<BusWord> &pending)
{
    // The list must not be empty; callers test that first. The strict comparison keeps the first
    // of equals: starts 500, 300, 300 give position 1.
    size_t best = 0;
    for (size_t i = 1; i < pending.size(); ++i)
        if (pending[i].start < pending[best].start)
            best = i;
    return best;
}

} // namespace

void announce(Library &lib, const Adapter &source, const BusWord &word)
{
    if (!valid_bus(lib, source.bus))
        return;
    auto &pending = lib.bus_words[size_t(source.bus)];
    if (pending.capacity() == 0)
        pending.reserve(kExpectedWords);
    // The source is stamped on a copy here, so callers need not fill it in. run_event and
    // drop_from depend on it.
    BusWord w = word;
    w.source_device = source.index;
    pending.push_back(w);
}

bool next_event(const Library &lib, uint64_t &when_ns)
{
    bool any = false;
    for (const auto &pending : lib.bus_words) {
        if (pending.empty())
            continue;
        // when_ns is written only if some word is pending, so callers must look at the result
        // first.
        const uint64_t start = pending[earliest(pending)].start;
        if (!any || start < when_ns)
            when_ns = start;
        any = true;
    }
    return any;
}

void run_event(Library &lib)
{
    int bus = -1;
    uint64_t when = 0;
    for (size_t b = 0; b < lib.bus_words.size(); ++b) {
        const auto &pending = lib.bus_words[b];
        if (pending.empty())
            continue;
        const uint64_t start = pending[earliest(pending)].start;
        // On equal starts the lower bus number goes first.
        if (bus < 0 || start < when) {
            bus = int(b);
            when = start;
        }
    }
    if (bus < 0)
        return;
    auto &pending = lib.bus_words[size_t(bus)];
    const size_t i = earliest(pending);
    // Copied and erased before delivery, because a listener may announce an answer on this same
    // bus, which changes the list and can move its elements.
    const BusWord word = pending[i];
    pending.erase(pending.begin() + std::ptrdiff_t(i));

    trace(lib, bus, word);
    for (Adapter &adapter : lib.adapters) {
        // An adapter does not hear its own words.
        if (adapter.bus != bus || adapter.index == word.source_device)
            continue;
        if (adapter.mode == Mode::rt)
            rtword::hear(lib, adapter, word);
        else if (adapter.mode == Mode::wg)
            wg::hear(lib, adapter, word);
        else if (adapter.mode == Mode::mt)
            mtword::hear(lib, adapter, word);
    }
}

void drop_from(Library &lib, int device)
{
    // All buses are searched, so the result does not depend on the adapter's current bus.
    // remove_if keeps the order of the remaining words, which the tie rule in earliest relies on.
    for (auto &pending : lib.bus_words)
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [device](const BusWord &w) { return w.source_device == device; }),
                      pending.end());
}

} // namespace vx3::words

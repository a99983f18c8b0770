/*
 * Hands out word ranges of a window by first fit, keeping clear of both the reserved ranges and
 * those already in use. A reset sets the window and its reserved ranges and drops every range in
 * use; a release frees by start address alone.
 */
#include "objects.h"

#include <algorithm>

namespace vx3 {

void Allocator::reset(uint32_t window_words, std::vector<Range> reserved)
{
    limit_ = window_words;
    reserved_ = std::move(reserved);
    used_.clear();
}

bool Allocator::allocate(uint32_t words, uint32_t &address)
{
    if (words == 0)
        return false;
    // Candidate starts: 0 and the end of every taken range; the first that fits wins.
    std::vector<uint32_t> starts{0};
    for (const Range &r : reserved_)
        starts.push_back(r.end);
    for (const Range &r : used_)
        starts.push_back(r.end);
    std::sort(starts.begin(), starts.end());
    for (const uint32_t start : starts) {
        // Summed in 64 bits, so a huge request cannot wrap round and pass the limit check.
        const uint64_t end = uint64_t(start) + words;
        if (end > limit_)
            continue;
        // Ranges are half-open: one ending at 64 does not overlap one starting at 64.
        const auto overlaps = [&](const Range &r) { return start < r.end && r.begin < end; };
        if (std::any_of(reserved_.begin(), reserved_.end(), overlaps)
            || std::any_of(used_.begin(), used_.end(), overlaps))
            continue;
        const Range taken{start, uint32_t(end)};
        used_.insert(std::upper_bound(used_.begin(), used_.end(), taken,
                                      [](const Range &a, const Range &b) { return a.begin < b.begin; }),
                     taken);
        address = start;
        return true;
    }
    return false;
}

// An address that starts no used range changes nothing, and reserved ranges stay.
void Allocator::release(uint32_t address)
{
    used_.erase(std::remove_if(used_.begin(), used_.end(), [&](const Range &r) { return r.begin == address; }),
                used_.end());
}

} // namespace vx3

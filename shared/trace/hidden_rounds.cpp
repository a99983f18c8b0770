#include "shared/trace/hidden_rounds.h"

#include <algorithm>

namespace trace {

std::vector<int64_t> hiddenRoundsBySteps(const std::vector<int64_t>& steps, int64_t rounds, int64_t alikeUs)
{
    std::vector<int64_t> given(steps.size(), 0);
    if (steps.size() < 2 || rounds <= 0)
        return given;
    // The steps between two messages, longest first, in kinds of steps alike (each within `alikeUs`
    // of the kind's longest); the earlier of two steps alike first: a frame's passes are read in order.
    std::vector<size_t> longestFirst;
    for (size_t k = 1; k + 1 < steps.size(); ++k)
        longestFirst.push_back(k);
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [&steps](size_t a, size_t b) { return steps[a] > steps[b]; });
    std::vector<std::vector<size_t>> kinds;
    for (const size_t k : longestFirst) {
        if (kinds.empty() || steps[kinds.back().front()] - steps[k] > alikeUs)
            kinds.emplace_back();
        kinds.back().push_back(k);
    }
    // A round to each step of a kind, as long as rounds are left for all of them; again while any
    // kind took some (a step between passes may hide several rounds).
    for (bool took = true; took && rounds > 0;) {
        took = false;
        for (const std::vector<size_t>& kind : kinds) {
            if (int64_t(kind.size()) > rounds)
                continue;
            for (const size_t k : kind)
                ++given[k];
            rounds -= int64_t(kind.size());
            took = true;
        }
    }
    given.back() += rounds;
    return given;
}

} // namespace trace

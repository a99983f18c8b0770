#include "shared/trace/hidden_rounds.h"

#include <algorithm>
#include <numeric>

namespace trace {

HiddenRounds hiddenRoundsBySteps(const std::vector<int64_t>& steps, int64_t rounds, int64_t shortestHidingUs)
{
    HiddenRounds hidden;
    hidden.given.assign(steps.size(), 0);
    hidden.mayHide.assign(steps.size(), false);
    if (steps.empty() || rounds <= 0)
        return hidden;
    // The step before the batch always may: the bound it starts from is no message.
    std::vector<size_t> longestFirst{0};
    for (size_t k = 1; k < steps.size(); ++k)
        if (steps[k] >= shortestHidingUs)
            longestFirst.push_back(k);
    // The earlier of two steps alike first: a frame's passes are read in order.
    std::stable_sort(longestFirst.begin(), longestFirst.end(),
                     [&steps](size_t a, size_t b) { return steps[a] > steps[b]; });
    const int64_t longest = steps[longestFirst.front()];
    for (const size_t k : longestFirst) {
        if (2 * steps[k] < longest)
            break;
        hidden.mayHide[k] = true;
        if (rounds > 0) {
            ++hidden.given[k];
            --rounds;
        }
    }
    hidden.given[longestFirst.front()] += rounds;
    return hidden;
}

} // namespace trace

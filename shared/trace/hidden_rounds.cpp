#include "shared/trace/hidden_rounds.h"

#include <algorithm>

namespace trace {

HiddenRounds hiddenRoundsBySteps(const std::vector<int64_t>& steps, int64_t rounds, int64_t mostRounds,
                                 int64_t alikeUs, int64_t roundUs)
{
    HiddenRounds hidden;
    hidden.given.assign(steps.size(), 0);
    hidden.mayHide.assign(steps.size(), false);
    if (steps.size() < 2 || std::max(rounds, mostRounds) <= 0)
        return hidden;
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
    // A busy bus read late hides no round between two messages close together, whatever their
    // steps: a step shorter than a 64th of a round, as the tags show it, hides none; a step of its
    // own kind tells nothing alike, and hides one only where it is at least half the longest step.
    const int64_t longestStep = longestFirst.empty() ? 0 : steps[longestFirst.front()];
    const auto mayHide = [&](const std::vector<size_t>& kind) {
        const int64_t step = steps[kind.front()];
        return int64_t(kind.size()) <= std::max(rounds, mostRounds) && 64 * step >= roundUs &&
               (kind.size() >= 2 || 2 * step >= longestStep);
    };
    kinds.erase(std::remove_if(kinds.begin(), kinds.end(),
                               [&](const std::vector<size_t>& kind) { return !mayHide(kind); }),
                kinds.end());
    for (const std::vector<size_t>& kind : kinds)
        for (const size_t k : kind)
            hidden.mayHide[k] = true;
    // A round to each step of a kind, as long as rounds are left for all of them; again while any
    // kind took some (a step between passes may hide several rounds). Where the count is a guess,
    // the longest kind's first round each may take rounds the readings allow beyond it: a frame's
    // passes alike tell the rounds the guess missed.
    int64_t beyond = std::max<int64_t>(0, mostRounds - rounds);
    for (bool took = true, first = true; took; first = false) {
        took = false;
        for (const std::vector<size_t>& kind : kinds) {
            const int64_t size = int64_t(kind.size());
            if (size > rounds + (first && &kind == &kinds.front() ? beyond : 0))
                continue;
            for (const size_t k : kind)
                ++hidden.given[k];
            if (size > rounds) {
                beyond -= size - rounds;
                rounds = 0;
            } else {
                rounds -= size;
            }
            took = true;
        }
    }
    // The rest at the ends: after the newest message while that step stays shorter than the longest
    // step between two messages, with the rounds it hides; then before the first.
    int64_t longest = 0;
    for (size_t k = 1; k + 1 < steps.size(); ++k)
        longest = std::max(longest, steps[k] + hidden.given[k] * roundUs);
    int64_t& after = hidden.given.back();
    while (rounds > 0 && steps.back() + (after + 1) * roundUs < longest) {
        ++after;
        --rounds;
    }
    hidden.given.front() += rounds;
    return hidden;
}

} // namespace trace

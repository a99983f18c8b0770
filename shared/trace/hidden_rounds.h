#pragma once
// A batch of messages read long after the bound before it (a watcher held longer than the timer's
// round) may hide whole rounds of the timer in its steps: from the bound to its first message, or
// between two of its messages. The tags tell each step only within a round, and the count between
// the bound and the newest message tells how many rounds the steps hide together, not which steps
// hide them.
//
// They are given to the longest steps as the tags show them, a round each: a frame that repeats
// more slowly than the timer goes round leaves a step of the same length between its passes, each
// hiding a round, while the steps within a pass are short. A step between two messages shorter than
// `shortestHidingUs`, or less than half the longest, is taken to hide none (a busy bus read late
// hides its rounds before the batch, where the bound lies, not between two messages close together);
// rounds left over go to the longest step (one silence that lasted several rounds). Which of the
// steps long enough hid the rounds is a guess: the caller marks them all.

#include <cstdint>
#include <vector>

namespace trace {

struct HiddenRounds {
    std::vector<int64_t> given; // the rounds given to each step
    std::vector<bool> mayHide;  // the step is long enough to hide some
};

// `steps`: the length of each step within a round, the one before the batch first; `rounds`: how many
// the steps hide together.
HiddenRounds hiddenRoundsBySteps(const std::vector<int64_t>& steps, int64_t rounds, int64_t shortestHidingUs);

} // namespace trace

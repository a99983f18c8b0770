#pragma once
// A batch of messages read long after the bound before it (a watcher held longer than the timer's
// round) may hide whole rounds of the timer in its steps: from the bound to its first message,
// between two of its messages, and from its newest message to the reading of the timer after it.
// The tags tell each step only within a round, and the count between the bound and the reading
// tells how many rounds the steps hide together, not which steps hide them: any step may (the bus
// may fall silent for a round anywhere), so the caller marks every message of the batch and the one
// after it.
//
// Still, the rounds are given where they most likely lie, so that a frame's passes stand apart as
// the bus carried them. Steps between two messages that look alike (within `alikeUs`: a frame that
// repeats leaves the same steps in every pass) get the rounds alike, a round each to every step of a
// kind, the longest kind first: a frame that repeats more slowly than the timer goes round hides a
// round in each step between its passes, and those are longer, as the tags show them, than the steps
// within a pass; a silence within a pass longer than a round repeats with the frame as well. A kind
// with more steps than rounds left gets none (a busy bus read late hides no round between its many
// messages alike). The rounds left over lie at the batch's ends, where the watcher was held: they go
// after its newest message, so that a trace's first batch, read after its first poll was held,
// begins where its bound, the trace's start, lies.

#include <cstdint>
#include <vector>

namespace trace {

// `steps`: the length of each step within a round: the one before the batch, those between its
// messages, the one after it (two at least); `rounds`: how many the steps hide together. The rounds
// given to each step.
std::vector<int64_t> hiddenRoundsBySteps(const std::vector<int64_t>& steps, int64_t rounds, int64_t alikeUs);

} // namespace trace

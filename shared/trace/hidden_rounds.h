#pragma once
// A batch of messages read long after the bound before it (a watcher held longer than the timer's
// round) may hide whole rounds of the timer in its steps: from the bound to its first message,
// between two of its messages, and from its newest message to the reading of the timer after it.
// The tags tell each step only within a round, and the count between the bound and the reading
// tells how many rounds the steps hide together, not which steps hide them.
//
// Steps between two messages that look alike (within `alikeUs`: a frame that repeats leaves the
// same steps in every pass) hide rounds alike: a kind of steps with more steps than rounds (as many
// as the readings allow) hides none (a busy bus read late hides no round between its many messages
// alike), nor does a step shorter than a 64th of a round, nor a step of its own kind shorter than
// half the longest; any other may, and the caller marks the message after each such step (and the
// batch's first, and the message after it). The rounds go a round to each step of a kind,
// the longest kind first, while rounds are left for the whole kind: a frame that repeats more slowly
// than the timer goes round hides a round in each step between its passes, and those are longer, as
// the tags show them, than the steps within a pass; a silence within a pass longer than a round
// repeats with the frame as well. The rounds left over lie at the batch's ends, where the watcher was
// held: after its newest message as long as that step stays shorter than the longest step between
// two of its messages (the reading came before the next message, which a frame's steps bound; so a
// trace's first batch, read after its first poll was held, begins where its bound, the trace's start,
// lies), the rest before its first (a stack that ran over hides them among the messages it lost).
// Where the count is a guess (its readings held up), the kinds may take as many rounds as the
// readings allow: the newest message then stands as much later than the count says.

#include <cstdint>
#include <vector>

namespace trace {

struct HiddenRounds {
    std::vector<int64_t> given; // the rounds given to each step
    std::vector<bool> mayHide;  // the step between two messages may hide some
};

// `steps`: the length of each step within a round: the one before the batch, those between its
// messages, the one after it (two at least); `rounds`: how many the steps hide together, as the count
// says; `mostRounds`: as many as the readings allow (more where the count is a guess).
HiddenRounds hiddenRoundsBySteps(const std::vector<int64_t>& steps, int64_t rounds, int64_t mostRounds,
                                 int64_t alikeUs, int64_t roundUs);

} // namespace trace

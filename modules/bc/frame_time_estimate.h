#pragma once
// How long a frame takes on the bus: the shortest time (no retries, every terminal answers
// at once) and the longest (every answer after the full response time-out, messages with
// the retry bit repeated), in microseconds, and when such a time does not fit the period.

#include "framework/core/model/conf_enums.h"
#include "modules/bc/bc_config.h"

#include <QString>

namespace bc {

// The response time-out in nanoseconds (18.5 µs for any value outside the four).
unsigned response_timeout_ns(Conf::Timeout timeout);

struct EstimateConditions {
    Conf::Timeout timeout = Conf::Timeout_18_5usec;
    bool notUseGroupMsgs = false; // address 31 is then an ordinary terminal that answers
    bool withTimeouts = false;    // false: the shortest time (4 µs answer delay, no retries)
    unsigned retries = 0;         // repeats of a message whose control word asks for them
};

// The frame's duration in µs: 20 µs per bus word, the answer delay, the gaps between
// messages (a gap longer than the message replaces its time).
unsigned estimate_frame_time(const BcMessageList& messages, const EstimateConditions& conditions);

// The retries the longest time counts: none unless asked for; then 2 with double retry,
// 1 with retry, else none.
unsigned estimate_retries(bool estimateWithRetry, bool retryEnable, bool doubleRetry);

// A repeated frame whose duration exceeds the period (its text, units of 100 µs; not a
// number counts as 0) is shown in red.
bool frame_exceeds_period(bool repeats, const QString& period_text, unsigned duration_us);

} // namespace bc

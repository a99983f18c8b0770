/*
 * Keeps two lists of armed rules, failures and delays, each matched by function name and counting
 * down that function's calls. api_entry takes the delay first and then the failure, and a rule
 * that comes due is erased, so it acts once. The atomic counters mirror the list sizes, so every
 * change to a list must store its size again.
 */
#include "fault_injection.h"

#include <cstring>

namespace vx3 {

bool FaultInjection::arm(const char *function, int code, int nth, int sys_errno)
{
    // Code 0 means success to api_entry, so it cannot be armed as a failure.
    if (function == nullptr || *function == '\0' || code == 0 || nth < 1)
        return false;
    rules_.push_back(Rule{function, code, nth, sys_errno});
    armed_.store(int(rules_.size()), std::memory_order_relaxed);
    return true;
}

void FaultInjection::clear()
{
    rules_.clear();
    armed_.store(0, std::memory_order_relaxed);
    delays_.clear();
    delays_armed_.store(0, std::memory_order_relaxed);
}

bool FaultInjection::arm_delay(const char *function, int nth, uint64_t us)
{
    if (function == nullptr || *function == '\0' || nth < 1)
        return false;
    delays_.push_back(Delay{function, nth, us});
    delays_armed_.store(int(delays_.size()), std::memory_order_relaxed);
    return true;
}

uint64_t FaultInjection::take_delay(const char *function)
{
    uint64_t due = 0;
    for (auto it = delays_.begin(); it != delays_.end();) {
        // Only a matching name counts down: armed with nth 3, `remaining` goes 2, 1, 0 and the
        // third call is held back.
        if (it->function != function || --it->remaining > 0) {
            ++it;
            continue;
        }
        due += it->us;
        it = delays_.erase(it);
    }
    delays_armed_.store(int(delays_.size()), std::memory_order_relaxed);
    return due;
}

bool FaultInjection::take(const char *function, Fault &fault)
{
    if (armed_.load(std::memory_order_relaxed) == 0)
        return false;
    bool fires = false;
    for (auto it = rules_.begin(); it != rules_.end();) {
        if (it->function != function) {
            ++it;
            continue;
        }
        if (--it->remaining > 0) {
            ++it;
            continue;
        }
        // If several rules come due on one call, the one armed first sets the fault and the others
        // are used up with it.
        if (!fires) {
            fires = true;
            fault = Fault{it->code, it->sys_errno};
        }
        it = rules_.erase(it);
    }
    armed_.store(int(rules_.size()), std::memory_order_relaxed);
    return fires;
}

} // namespace vx3

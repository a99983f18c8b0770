/*
 * Stores numbered text lines in memory; clear() restarts the sequence at 1, but a thread keeps the
 * number it drew on its first call. An index outside the log gives nullptr.
 */
#include "call_log.h"

namespace vx3 {

int thread_number()
{
    static std::atomic<int> next{1};
    thread_local int number = next.fetch_add(1, std::memory_order_relaxed);
    return number;
}

void CallLog::append(uint64_t t_us, const std::string &call)
{
    lines_.push_back(std::to_string(next_seq_++) + ' ' + std::to_string(thread_number()) + ' '
                     + std::to_string(t_us) + ' ' + call);
}

const std::string *CallLog::line(int i) const
{
    if (i < 0 || i >= count())
        return nullptr;
    return &lines_[size_t(i)];
}

void CallLog::clear()
{
    lines_.clear();
    next_seq_ = 1;
}

} // namespace vx3

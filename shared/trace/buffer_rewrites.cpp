#include "shared/trace/buffer_rewrites.h"

#include "shared/trace/message.h"

#include <algorithm>

namespace trace {

BufferRewrites::BufferRewrites(const Device& device) : device_(device)
{
    storing_.fill(-1);
    carried_.fill(-1);
}

void BufferRewrites::stored(const Message& message, int index)
{
    const int buffer = device_.dataBufferOf(message);
    if (buffer >= 0)
        storing_[size_t(buffer)] = index;
}

void BufferRewrites::batchStored(uint32_t nextPosition, uint32_t storedWhileRead)
{
    carried_ = storing_;
    storing_.fill(-1);
    next_position_ = nextPosition;
    stored_while_read_ = storedWhileRead;
}

std::vector<int> BufferRewrites::rewrittenBy(const std::vector<NextMessage>& next)
{
    std::vector<int> rewritten;
    if (next.empty())
        return rewritten;
    const bool all = stored_while_read_ == kAllOfTheNext;
    const size_t storedWhileRead = all ? next.size() : size_t(stored_while_read_);
    // The messages stored while the batch before was read come first, from where its reading
    // left the writer. A batch that begins elsewhere, or after a loss, or holds fewer, may lack
    // some of them: any buffer may have been written.
    const bool whole = !next.front().lossBefore && next.front().position == next_position_ &&
                       next.size() >= storedWhileRead;
    for (size_t k = 0; k < storedWhileRead && whole; ++k) {
        const int buffer = device_.dataBufferOf(*next[k].message);
        if (buffer < 0 || carried_[size_t(buffer)] < 0)
            continue;
        rewritten.push_back(carried_[size_t(buffer)]);
        carried_[size_t(buffer)] = -1;
    }
    if (!whole)
        for (const int index : carried_)
            if (index >= 0)
                rewritten.push_back(index);
    carried_.fill(-1);
    std::sort(rewritten.begin(), rewritten.end());
    return rewritten;
}

std::vector<int> BufferRewrites::notConfirmedYet() const
{
    std::vector<int> records;
    if (stored_while_read_ == 0)
        return records;
    for (const int index : carried_)
        if (index >= 0)
            records.push_back(index);
    return records;
}

} // namespace trace

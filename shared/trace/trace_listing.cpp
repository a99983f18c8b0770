#include "shared/trace/trace_listing.h"

#include "shared/trace/trace.h"

#include <QMutexLocker>

#include <algorithm>

namespace trace {

TraceListing::TraceListing(Trace& trace) : trace_(trace)
{
    QMutexLocker lock(trace.mutex());
    count_ = trace.size();
    base_time_ = trace.baseTime();
    base_microseconds_ = trace.baseMicroseconds();
    if (!trace.listedRecordsMove())
        return;
    copied_ = true;
    records_.resize(count_);
    if (!trace.readMessages(0, count_, records_.data())) {
        // Nothing of it is listed: the reader stops at its first record with the reason.
        records_.clear();
        error_text_ = trace.errorText();
    }
}

bool TraceListing::readMessages(unsigned first, unsigned count, Message* out)
{
    if (!copied_)
        return trace_.readMessages(first, count, out);
    if (uint64_t(first) + count > records_.size())
        return false; // the ring could not be read (error_text_ says why)
    std::copy_n(records_.begin() + first, count, out);
    return true;
}

QString TraceListing::errorText() const
{
    return copied_ ? error_text_ : trace_.errorText();
}

} // namespace trace

#include "shared/trace/stack_trace.h"

#include "shared/trace/device.h"

#include <QMutexLocker>
#include <QtDebug>

namespace trace {

StackTrace::StackTrace(const Device& device, uint16_t mode)
    : Trace(mode), stack_size_(device.stackSize()), extras_(stack_size_), messages_(stack_size_, msp_Message{})
{
    qDebug("trace::StackTrace::StackTrace: stackSize %u", stack_size_);
}

uint32_t StackTrace::start() const
{
    QMutexLocker lock(&mutex_);
    return start_;
}

uint64_t StackTrace::baseMicroseconds() const
{
    QMutexLocker lock(&mutex_);
    return base_microseconds_;
}

bool StackTrace::getMessage(unsigned index, Message& out)
{
    // The bound is the ring, not the count: callers ask only below size().
    if (index >= stack_size_) {
        setErrorText(tr("Внутренняя ошибка выход за пределы стека, индекс %1, размер %2").arg(index).arg(stack_size_));
        return false;
    }
    // The oldest entry's own delta reaches back before the trace and never counts.
    uint64_t time = 0;
    for (unsigned k = 1; k <= index; ++k)
        time += extras_[(start_ + k) % stack_size_].delta;
    fill(index, time, out);
    return true;
}

bool StackTrace::getMessages(unsigned first, unsigned count, Message* out)
{
    if (count == 0)
        return true;
    if (!getMessage(first, out[0]))
        return false;
    // One running sum instead of adding up the ring again for every message.
    uint64_t time = out[0].time;
    for (unsigned k = 1; k < count; ++k) {
        const unsigned index = first + k;
        if (index >= stack_size_)
            return getMessage(index, out[k]);
        time += extras_[(start_ + index) % stack_size_].delta;
        fill(index, time, out[k]);
    }
    return true;
}

void StackTrace::fill(unsigned index, uint64_t time, Message& out) const
{
    const uint32_t p = (index + start_) % stack_size_;
    static_cast<msp_Message&>(out) = messages_[p];
    if (extras_[p].rollOver)
        out.setRollOver();
    if (extras_[p].superseded)
        out.setSuperseded();
    out.time = time;
}

} // namespace trace

/*
 * Public calls take the recursive mutex and hand over to virtual hooks that run with it held, so a
 * hook may call the public ones again. A hook that fails returns false and may leave an error
 * text. Reading that text is a separate locked call, so hold the mutex across both to get the
 * matching reason.
 */
#include "shared/trace/trace.h"

#include "framework/core/base/check.h"

#include <QMutexLocker>

namespace trace {

Trace::Trace(uint16_t mode, QObject* parent)
    : QObject(parent), baseTime_(QDateTime::currentDateTime()), mode_(mode)
{
}

Trace::~Trace() = default;

uint32_t Trace::size() const
{
    QMutexLocker lock(&mutex_);
    // Both are unsigned: 3 records with 5 unconfirmed give 3 - 3 = 0, where 3 - 5 would wrap
    // round.
    return count_ - qMin(unconfirmed_, count_);
}

uint16_t Trace::mode() const
{
    QMutexLocker lock(&mutex_);
    return mode_;
}

QDateTime Trace::baseTime() const
{
    QMutexLocker lock(&mutex_);
    return baseTime_;
}

QString Trace::errorText() const
{
    QMutexLocker lock(&mutex_);
    return error_text_;
}

bool Trace::setBaseTime(const QDateTime& time)
{
    QMutexLocker lock(&mutex_);
    baseTime_ = time;
    return onChangeBaseTime();
}

bool Trace::message(unsigned index, Message& out)
{
    QMutexLocker lock(&mutex_);
    return getMessage(index, out);
}

bool Trace::readMessages(unsigned first, unsigned count, Message* out)
{
    QMutexLocker lock(&mutex_);
    return getMessages(first, count, out);
}

bool Trace::getMessages(unsigned first, unsigned count, Message* out)
{
    // On failure the entries before k are already filled in.
    for (unsigned k = 0; k < count; ++k)
        if (!getMessage(first + k, out[k]))
            return false;
    return true;
}

bool Trace::onChangeBaseTime()
{
    return true;
}

EmptyTrace::EmptyTrace() : Trace(kNoMode) {}

EmptyTrace* EmptyTrace::instance()
{
    static EmptyTrace empty;
    return &empty;
}

bool EmptyTrace::getMessage(unsigned, Message&)
{
    setErrorText(QStringLiteral("trace::EmptyTrace::getMessage: трасса пуста"));
    return false;
}

GrowingTrace::GrowingTrace() : Trace(kNoMode) {}

bool GrowingTrace::append(const Message& message)
{
    bool written = false;
    {
        QMutexLocker lock(&mutex_);
        written = write(message);
    }
    // Emitted after the block above released its lock, so directly connected slots don't run under
    // it.
    if (written)
        emit dataChanged();
    return written;
}

} // namespace trace

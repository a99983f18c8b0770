/*
 * Swaps the collector under the mutex the reader holds while forwarding, so once set() returns the
 * replaced one gets no more messages from here.
 */
#include "shared/trace/stat_collector_holder.h"

#include "shared/trace/message.h"

#include <QMutexLocker>

void StatCollectorHolder::set(IBusStatCollector* collector)
{
    QMutexLocker locker(&lock_);
    collector_ = collector;
}

IBusStatCollector* StatCollectorHolder::collector()
{
    QMutexLocker locker(&lock_);
    return collector_;
}

void StatCollectorHolder::statMessage(const trace::Message& message)
{
    // Locking here would deadlock, as the caller already holds this non-recursive mutex.
    if (collector_ != nullptr)
        collector_->statMessage(message.format, message.errors, message.command, message.status,
                                message.command2, message.status2);
}

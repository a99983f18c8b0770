/*
 * Counts nested write scopes and latches the cache when the count is back at 0.
 */
#include "modules/rt/cash_write_scope.h"

#include "framework/core/device_cash.h"

namespace rt {

void CashLatch::leave()
{
    if (depth_ > 0)
        --depth_;
    if (depth_ == 0)
        cash_.write_latch();
}

CashWriteScope::CashWriteScope(CashLatch& latch, bool open) : latch_(latch)
{
    set(open);
}

void CashWriteScope::set(bool open)
{
    // Keeps enter and leave paired when close() precedes the destructor.
    if (open == open_)
        return;
    open_ = open;
    if (open)
        latch_.enter();
    else
        latch_.leave();
}

} // namespace rt

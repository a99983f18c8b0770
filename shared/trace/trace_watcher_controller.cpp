// How a watcher reads a bus controller's frame. Every pass rewrites the frame's entries 0 to
// n-1 in order, and the library's next-message read hands them out in ring order from its own
// read position, which a late poll leaves behind the writer: a pass being rewritten would then
// come out newest entries first and older ones after them, and an entry of an earlier pass
// would be timed as newer than the pass after it. So the frame is read by index: from the
// entry after the newest message read, the entries whose time tag changed since they were last
// read are the new messages, in the order they were written unless the writer went round
// meanwhile: their time tags put them in order.
#include "shared/trace/trace_watcher.h"

#include "framework/core/base/text.h"
#include "framework/core/device_cash.h"
#include "framework/core/msp_error.h"
#include "framework/core/msp_wrappers.h"
#include "shared/trace/device.h"

#include <algorithm>


bool MTTraceWatcher::readControllerBatch()
{
    batch_.clear();
    full_round_read_ = false; // a round more is the next poll's: nothing waits behind it
    const int stack = device_->stack();
    const uint32_t size = device_->stackSize();
    DeviceCash* cash = device_->cash();
    const bool autoUpdate = cash != nullptr && cash->is_auto_update_on();
    if (cacheLatchedByUs())
        cash_RetrievePreparationLatch(stack);
    Read read{trace::Message(), 0};
    uint32_t p = next_pos_;
    for (uint32_t k = 0; k < size; ++k, p = (p + 1) % size) {
        if (autoUpdate)
            cash_RetrievePreparationLatch(stack);
        // An entry not yet written (the run's first pass) holds nothing, one being written
        // nothing that can be read: its earlier message is lost, the entries after it may
        // still hold new ones (written by the pass before, when the writer went round).
        if (msp_GetMessageStatus(stack, int(p)) != MSP_ENTRY_COMPLETE)
            continue;
        if (const int r = msp_RetrieveMessage(stack, uint16_t(p), &read.message)) {
            // Counted, and told once: the next poll reads the entry again.
            if (read_errors_.fetch_add(1) == 0)
                emit error(QStringLiteral("Ошибка при получении сообщения: %1").arg(to_qstring(msp::error_text(r))));
            break;
        }
        // The same time tag again is the message already read: the writer is not past it. (A
        // pass lands on the same tag only a whole number of timer periods later.)
        if (position_seen_[p] != 0 && read.message.timeTag == position_tags_[p])
            break;
        read.position = p;
        batch_.push_back(read);
    }
    readTimerAndClocks();
    if (batch_.empty())
        return false;
    // The writer may have gone round since the last poll, past the entry the reading began
    // with, or past entries read before it while the reading ran (a reading held up for
    // passes): time tags order them.
    if (batch_.size() > 1)
        orderLappedBatch();
    for (const Read& r : batch_) {
        position_tags_[r.position] = r.message.timeTag;
        position_seen_[r.position] = 1;
    }
    dropMessagesReadBefore();
    if (batch_.empty())
        return false;
    setAges();
    newest_age_us_ = batch_.back().age;
    return true;
}

// An entry the controller began to rewrite and then left (a reset cuts its message short)
// shows its older message again: older than the newest message stored, it is none of the new
// ones. The timer tells while the newest stored is less than a timer period old; a poll held
// up for longer has only the wall clock, too coarse for it.
void MTTraceWatcher::dropMessagesReadBefore()
{
    if (!timed_before_ || !timer_known_ || !last_timer_known_)
        return;
    const uint64_t timerPeriod = uint64_t(device_->timerUnit()) * 65536;
    const uint64_t sinceUs = (batch_ms_ - last_batch_ms_ + 1) * 1000;
    if (last_newest_age_us_ + sinceUs >= timerPeriod)
        return;
    const uint64_t newestStored = ageOf(uint16_t(ltag_));
    batch_.erase(std::remove_if(batch_.begin(), batch_.end(),
                                [&](const Read& r) { return ageOf(r.message.timeTag) > newestStored; }),
                 batch_.end());
}

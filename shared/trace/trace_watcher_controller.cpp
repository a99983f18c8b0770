// A watcher on a bus controller's frame: its reader (trace::ControllerFrameReader) tells the
// new messages in the bus's order, timed, and the passes that lack messages.
#include "shared/trace/trace_watcher.h"

#include "framework/core/base/text.h"
#include "framework/core/msp_error.h"

bool MTTraceWatcher::readControllerBatch()
{
    batch_.clear();
    const bool got = controller_->read(controller_batch_, *clock_, clock_origin_, controller_clock_);
    if (const int code = controller_->readError()) {
        // Counted, and told once: the next poll reads the entry again.
        if (read_errors_.fetch_add(1) == 0)
            emit error(QStringLiteral("Ошибка при получении сообщения: %1").arg(to_qstring(msp::error_text(code))));
    }
    missed_passes_.store(controller_->missedPassCount());
    controller_passes_.store(controller_->passesFound());
    controller_passes_may_be_more_.store(controller_->passesMayBeMore());
    controller_end_untold_.store(controller_->endUntold());
    controller_passes_kept_.store(controller_->passesKeptWhole());
    readTimerAndClocks();
    if (!got)
        return false;
    for (const trace::ControllerFrameReader::Kept& kept : controller_batch_) {
        Read read{trace::Message(), kept.position};
        static_cast<msp_Message&>(read.message) = kept.message;
        batch_.push_back(read);
    }
    setAges();
    newest_age_us_ = batch_.back().age;
    return true;
}

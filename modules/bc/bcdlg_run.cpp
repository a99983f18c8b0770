// The BC window's run: start, the three ways of stopping, the end of a run, pass counting
// on the polling thread, the counters and the window's side of the trace control.

#include "modules/bc/bcdlg.h"

#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/msp_error.h"
#include "modules/bc/bc_ace.h"
#include "modules/bc/bc_ctl.h"
#include "modules/bc/bc_poll.h"
#include "shared/trace/gui/trace_view.h"

#include "varnix3.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace bc {

namespace {

constexpr unsigned char kRegControl = 3;
constexpr unsigned short kStopAfterFrameCode = 0x0020;
constexpr unsigned short kStopAfterMessageCode = 0x0040;
constexpr unsigned short kResetCode = 0x0001;
// Set by the library when the frame's next pass has been taken over already.
constexpr uint32_t kNextPassFlag = 0x10002;
constexpr int kCounterPeriodMs = 200;

// The prefixes of the library's messages about the polling thread and the reset. Library
// texts are Windows-1251, so these go in through that code page too.
std::string poll_context()
{
    return cp1251("Опрос: ");
}

std::string reset_context()
{
    return cp1251("Сброс: ");
}

} // namespace

int Dlg::handle() const
{
    return control_ && control_->device ? control_->device->handle() : 0;
}

void Dlg::run()
{
    try {
        start();
    } catch (const std::exception& e) {
        showError(to_qstring(e.what()));
    }
}

void Dlg::start()
{
    if (runState_ == Running)
        return;
    if (!ui_.useChipRam->isChecked() && !ui_.useBrdRam->isChecked())
        throw std::runtime_error(to_std_string(tr("В устройстве отсутствует ОЗУ.")));
    QString errorText;
    ace_.reset();
    poll_.reset();
    try {
        ace_ = std::make_unique<Ace>(control_->device, config_);
        ace_->open();
        ace_->loadFrame();
        if (!traceControl_.prepare(handle(), ace_->frame(), ace_->cash(), storeWholeTrace()))
            throw TraceNotPrepared();
        poll_ = std::make_unique<Poll>(ace_.get(), this, &Dlg::frameCompletedOf);
        poll_->setFoundPasses([this] { return traceControl_.controllerPassesFound(); });
        connect(poll_.get(), &Poll::disabled, this, &Dlg::bc_disabled, Qt::QueuedConnection);
        connect(poll_.get(), &Poll::error, this, &Dlg::poll_error, Qt::QueuedConnection);
        if (control_->info)
            control_->info->save();
        passCount_ = 0;
        passLimit_ = behaviourCtl_.repeatePassCount();
        stopWritten_ = false;
        lastRunMayMissPasses_ = false;
        lastRunMayRunOn_ = false;
        if (poll_->openInterrupts())
            traceControl_.runDeviceStart([this] { ace_->start(); });
        else
            errorText = to_qstring(msp::error_message(msp_GetLastError(), "%s", poll_context().c_str()));
    } catch (const mko::device_lost& e) {
        // Only a channel that could not be opened again is lost (the device is then switched
        // off whole); a call the open adapter refused is told as the library's error.
        errorText = tr("Устройство потеряно.") + QLatin1Char('\n') + to_qstring(e.what());
    } catch (const msg_format_error& e) {
        errorText = to_qstring(e.what()) + QStringLiteral(" : ") + QString::number(e.index());
    } catch (const std::exception& e) {
        errorText = to_qstring(e.what());
    }
    if (!errorText.isEmpty()) {
        // The trace's thread waits for a start that did not come; its reader points into the
        // controller's frame, which goes next.
        traceControl_.abandon();
        poll_.reset();
        ace_.reset();
        throw std::runtime_error(to_std_string(errorText));
    }
    poll_->start(QThread::TimeCriticalPriority);
    traceControl_.start();
    counterTimer_.start(kCounterPeriodMs);
    setRunState(Running);
}

void Dlg::stop()
{
    if (runState_ != Idle)
        stopImmediately();
}

void Dlg::stop_clicked()
{
    if (runState_ == Idle)
        return;
    if (stopMode_ == StopByReset) {
        if (const int code = stopImmediately())
            showError(msp::error_message(code, "%s", reset_context().c_str()));
        return;
    }
    const unsigned short stopCode = stopMode_ == StopAfterFrame ? kStopAfterFrameCode : kStopAfterMessageCode;
    if (const int code = msp_WriteReg(handle(), kRegControl, stopCode)) {
        showError(msp::error_message(code, "WriteReg(srr): "));
        return;
    }
    ace_->cash()->write_latch();
}

// The controller is reset before the trace takes its last poll (finishRun()): the frame stays
// readable after a reset, which undoes the entry of a message it cut short, so that poll finds
// the last message sent whole in its entry. A poll while the controller still ran could find
// the entry of a message longer than the period on the bus at every look, and the trace kept
// nothing of the run's end.
int Dlg::stopImmediately()
{
    if (poll_)
        poll_->stopAndWait();
    const int code = ace_ ? ace_->reset() : 0;
    setRunState(Idle);
    finishRun();
    return code;
}

void Dlg::bc_disabled()
{
    if (runState_ == Idle)
        return;
    setRunState(Idle);
    finishRun();
}

void Dlg::poll_error(int code)
{
    if (runState_ == Idle)
        return;
    if (poll_)
        poll_->wait(); // the loop has ended: only the interrupt mask may still be written
    // Reset before the trace's last poll, as in stopImmediately().
    const int resetCode = ace_ ? ace_->reset() : 0;
    setRunState(Idle);
    finishRun();
    QString text = to_qstring(msp::error_message(code, "%s", poll_context().c_str()));
    if (resetCode)
        text += QLatin1Char('\n') + to_qstring(msp::error_message(resetCode, "%s", reset_context().c_str()));
    showError(text);
}

void Dlg::finishRun()
{
    bool countedByLatch = false;
    if (poll_) {
        poll_->wait();
        // The adapter has stopped: passes it completed after the thread's last look were
        // sent on the bus as well.
        passCount_ += unsigned(poll_->passesAfterTheThread());
        countedByLatch = poll_->countsByLatch();
        lastRunMayMissPasses_ = passesMayBeMissed();
        poll_.reset();
    }
    if (ace_ && ace_->cash()->is_active())
        QThread::msleep(10);
    // The controller has stopped (reset, or by itself): the trace's last poll takes what its
    // frame still holds. The passes counted here bound those its trace lacks from below.
    traceControl_.setControllerPassesRun(passCount_.load());
    traceControl_.stop();
    // Without the adapter's count, the passes the frame's reader told apart, to the last: where
    // it could not number the passes after its last look, the fewest, never a guess.
    if (countedByLatch)
        passCount_ = std::max(passCount_.load(), unsigned(traceControl_.controllerPassesFound()));
    lastRunMayRunOn_ = countedByLatch && traceControl_.controllerEndUntold() &&
                       (stopWritten_.load() || passCount_.load() > passLimit_.load());
    if (ace_)
        ace_->autoUpdateOff();
    counterTimer_.stop();
    updateCounters();
    ace_.reset();
    tellPassesBeyondTheLimit();
}

void Dlg::tellPassesBeyondTheLimit()
{
    // The stop is written at the first look that finds pass N - 1 done; a look held up past
    // more passes than that (a loaded machine) lets the controller run on meanwhile, every
    // command of the frame sent again to the terminals. The user learns how many ran.
    const unsigned limit = passLimit_.load();
    const unsigned passes = passCount_.load();
    // Without the adapter's count, passes that no reading numbered may have run after those
    // counted, before the stop: told with the least there were, never left untold.
    const QString ran = passesMayBeMissed() ? tr("не менее %1").arg(passes) : QString::number(passes);
    if (limit > 1 && passes > limit)
        showError(tr("Выполнено циклов кадра: %1 при заданном числе циклов %2. Опрос адаптера запоздал, "
                     "и остановка записана уже после лишних циклов: команды кадра в них посланы на шину ещё раз.")
                      .arg(ran)
                      .arg(limit));
    else if (limit > 1 && lastRunMayRunOn_)
        // Nothing proves a pass beyond the limit here, only that one may have run: said as a
        // possibility, so the text never claims what the readings did not show.
        showError(tr("Выполнено циклов кадра: %1 при заданном числе циклов %2. Опрос адаптера запоздал, "
                     "и остановка могла быть записана уже после лишних циклов: команды кадра в них могли быть "
                     "посланы на шину ещё раз.")
                      .arg(ran)
                      .arg(limit));
}

void Dlg::setRunState(int state)
{
    runState_ = state;
    if (control_ && control_->info)
        control_->info->set_running(state == Running);
    updateImportExport();
    const bool idle = state == Idle;
    for (QWidget* widget : {ui_.tab_editor, ui_.tab_config, static_cast<QWidget*>(ui_.frameHandling),
                            static_cast<QWidget*>(ui_.cbStoreWholeTrace), static_cast<QWidget*>(ui_.btnTempFiles)})
        widget->setEnabled(idle);
}

// ---- pass counting (polling thread) ------------------------------------------------------------

void Dlg::frameCompletedOf(void* window, uint64_t passes)
{
    static_cast<Dlg*>(window)->frameCompleted(passes);
}

void Dlg::frameCompleted(uint64_t passes)
{
    passCount_ = unsigned(passes);
    const unsigned limit = passLimit_.load();
    if (limit == 0 || limit == 1 || passes + 1 < limit || stopWritten_)
        return;
    DeviceCash* cash = ace_->cash();
    const auto passInProgress = [&] {
        if (cash->is_active())
            cash->refresh();
        return msp_GetFlag(handle(), kNextPassFlag) != 0;
    };
    const auto write = [&](unsigned short code) {
        msp_WriteReg(handle(), kRegControl, code);
        cash->write_latch();
    };
    if (passes + 1 == limit) {
        // After pass N - 1 a pass in progress is pass N, the last: the stop waits for its end.
        // Between passes a stop would act at once, before pass N: a later look writes it.
        if (passInProgress())
            write(kStopAfterFrameCode);
        // Pass N may have ended between the count and the flag (the thread held up): a pass
        // in progress then is one too many, and the stop would let it run whole.
        passes = poll_->passesNow();
        passCount_ = unsigned(passes);
        if (passes < limit)
            return;
    }
    // Pass N or later is done: a pass in progress is one too many, a reset cuts it short at
    // once (neither sent whole nor counted); between passes the stop acts at once.
    write(passInProgress() ? kResetCode : kStopAfterFrameCode);
    stopWritten_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kLastPassEvent)));
}

bool Dlg::event(QEvent* event)
{
    if (event->type() == QEvent::Type(kLastPassEvent)) {
        stop();
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

// ---- counters and the trace side ---------------------------------------------------------------

bool Dlg::passesMayBeMissed() const
{
    // A single pass is never missed: the run ends with it.
    if (!poll_)
        return lastRunMayMissPasses_;
    return poll_->countsByLatch() && passLimit_.load() != 1;
}

void Dlg::updateCounters()
{
    const QString passes = QString::number(passCount_.load());
    const bool lowerBound = passesMayBeMissed();
    ui_.lbFrameCount->setText(lowerBound ? tr("≥%1").arg(passes) : passes);
    ui_.lbFrameCount->setToolTip(
        lowerBound ? tr("Адаптер не ведёт счёт циклов: циклы, которые не удалось различить по трассе кадра, "
                        "не засчитаны, и на шине их могло быть больше")
                   : QString());
    ui_.lbRunningTime->setText(tr("%1 мс").arg(elapsedMs_, 0, 10, QLatin1Char(' ')));
    ui_.lbMsgCount->setText(QString::number(messageCount_));
}

void Dlg::setTrace(trace::Trace* trace)
{
    tr_vwr_->setTrace(trace);
    updateImportExport();
}

void Dlg::updateTraceStat(int messageCount, int elapsedMs)
{
    messageCount_ = messageCount;
    elapsedMs_ = elapsedMs;
}

void Dlg::setTraceFileName(const QString& name)
{
    if (config_)
        operationalCtl_.set_traceFileName(to_std_string_checked(name));
}

QString Dlg::traceFileName()
{
    return config_ ? to_qstring(config_->operational.traceFileName) : QString();
}

StatCollectorHolder* Dlg::statCollectorHolder()
{
    // The BC control keeps it; a window over another control (tests) has none.
    auto* bcControl = dynamic_cast<BcCtl*>(control_);
    return bcControl ? bcControl->statCollectorHolder() : nullptr;
}

void Dlg::saveAsText(const QString& fileName)
{
    traceControl_.saveAsText(fileName, true);
}

} // namespace bc

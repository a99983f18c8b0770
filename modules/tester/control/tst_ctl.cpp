/*
 * Runs the tester's frame on an adapter and moves frames, results and whole configurations to and
 * from files. The engine works on the frame and results inside the configuration, so loading
 * changes these objects in place. A run started without a window is watched by a timer, whose
 * pollRun() hands over to finishRun() once the engine is idle; stop() takes the same path early.
 */
#include "modules/tester/control/tst_ctl.h"

#include "modules/tester/control/tst_files.h"
#include "modules/tester/engine/wg_engine.h"
#include "modules/tester/model/tst_config.h"

#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_switch_off.h"

#include <stdexcept>

namespace {

constexpr int kPollMs = 300;

} // namespace

TstCtl::TstCtl(mko::core::CoreDevice* adapter, mko::core::iface::DeviceInfo* record, mko::DevConfigID* config,
               mko::core::WithWindow)
    : DeviceControl(adapter, record, std::make_unique<TstConfig>())
{
    record->set_control(this);
    TstConfig* own = tstConfig();
    if (config)
        mko::core::load_from_workspace(*own, *config);
    own->set_device_id(adapter->id_string());
    record->set_lastConfigId(own->id);
    // The engine keeps working through these pointers, so the configuration object must outlive
    // it.
    engine_ = std::make_unique<tst::WGEngine>(adapter->handle(), &own->frame, &own->results);
    own->frame.setParents();
    own->results.bindToFrame();
    // The tester window joins here when it exists; until then the control watches its own runs.
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &TstCtl::pollRun);
}

TstCtl::~TstCtl()
{
    // The engine goes while the configuration it points into, held by the base class, still
    // exists.
    engine_.reset();
}

TstConfig* TstCtl::tstConfig() const
{
    // The unchecked cast relies on the constructor having given the base class a TstConfig.
    return static_cast<TstConfig*>(config());
}

void TstCtl::run()
{
    // The record is saved before the start, so this happens even when the engine then refuses the
    // frame.
    info->save();
    // A frame the engine refuses (a compile error or a refused start) reaches the caller:
    // a script as its error, the window's run and the device command as the error box.
    if (!engine_->start())
        throw std::runtime_error(
            to_std_string(tr("Не удалось запустить генератор: %1").arg(engine_->whyNotStarted())));
    info->set_running(true);
    if (!window())
        poll_.start();
}

void TstCtl::runReported()
{
    try {
        run();
    } catch (const std::exception& e) {
        mko::core::Output::error(to_qstring(e.what()));
    }
}

void TstCtl::stop()
{
    engine_->stop();
    // An active timer means a windowless run has not been finished yet, so its results are
    // collected here and runFinished is emitted.
    if (poll_.isActive())
        finishRun();
    info->set_running(false);
}

void TstCtl::pollRun()
{
    if (!engine_->busy())
        finishRun();
}

void TstCtl::finishRun()
{
    poll_.stop();
    // Results are read and the running mark cleared before the signal, so its receivers see the
    // finished state.
    engine_->readResults();
    tstConfig()->results.atf.waiting = false;
    info->set_running(false);
    emit runFinished();
}

void TstCtl::switch_off()
{
    // The record is needed after this object is gone, so its pointer is copied out of the member
    // first.
    mko::core::iface::DeviceInfo* record = info;
    mko::core::save_to_workspace(*tstConfig());
    record->store_state();
    if (record->is_running())
        stop();
    if (device)
        device->update_info();
    // The record must drop its pointer before the deletion; after that, only the local record may
    // be used.
    record->set_control(nullptr);
    delete this;
    mko::core::record_switched_off(*record);
    record->set_import_export_enabled(false, false);
    record->notify_state_changed();
}

void TstCtl::load_config_from_file(const QString& file_name)
{
    TstConfig* own = tstConfig();
    tst::loadConfig(*own, file_name);
    info->notify_info_changed();
    // Loading replaced the contents, so the frame's parent links and the results' binding are
    // rebuilt before listeners are told.
    own->frame.setParents();
    own->results.bindToFrame();
    emit frameReplaced();
    emit resultsReplaced();
}

void TstCtl::save_trace_as_text(const QString& file_name)
{
    tst::writeResultsText(tstConfig()->results, file_name);
}

void TstCtl::save_frame_as_text(const QString& file_name)
{
    tst::writeFrameText(tstConfig()->frame, file_name);
}

void TstCtl::save_frame(const QString& file_name)
{
    tst::saveFrame(tstConfig()->frame, file_name);
}

void TstCtl::load_frame(const QString& file_name)
{
    tst::loadFrame(tstConfig()->frame, file_name);
    emit frameReplaced();
}

void TstCtl::save_results(const QString& file_name)
{
    tst::saveResults(tstConfig()->results, file_name);
}

void TstCtl::load_results(const QString& file_name)
{
    TstConfig* own = tstConfig();
    tst::loadResults(own->results, file_name);
    // The edited frame becomes the frame that was run.
    own->frame = own->results.fm;
    // The assignment copied the frame from the results, so its links are set anew for its own
    // place.
    own->frame.setParents();
    own->results.bindToFrame();
    emit frameReplaced();
    emit resultsReplaced();
}

#include "modules/mt/mt_control.h"

#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_switch_off.h"
#include "framework/core/device_window.h"
#include "framework/core/model/mode_flags.h"
#include "framework/core/msp_error.h"
#include "modules/mt/mt_adapter.h"
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_config_file.h"
#include "modules/mt/mt_window.h"

#include <stdexcept>

MTControl::MTControl() : traceControl_(mko::core::mfMT)
{
    failuresReachScripts();
}

MTControl::MTControl(mko::core::CoreDevice* device, mko::core::iface::DeviceInfo* info,
                     std::unique_ptr<mko::core::DeviceConfig> config)
    : DeviceControl(device, info, std::move(config)), traceControl_(mko::core::mfMT)
{
    failuresReachScripts();
}

void MTControl::failuresReachScripts()
{
    connect(&traceControl_, &TraceControl::recordingFailed, this,
            [this](const QString& text) { set_pending_failure(text); });
}

MTControl::~MTControl()
{
    adapter_.reset();
    // The window shows the trace: it goes before the trace control does.
    set_window(nullptr);
}

void MTControl::run()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    if (info->is_running())
        return;
    // A refused start reaches the caller: a script as its error, the device's run command
    // (the window's start button) as the error box.
    if (!adapter_)
        adapter_ = std::make_unique<MTAdapter>(device);
    const MTConfig& config = mt_config(this->config());
    adapter_->start(config.comConf_, config.addrMask_, config.stackSizes_);
    // The configuration decides, also for a script's device without window: the window's
    // check box writes it and a loaded configuration file sets it.
    const bool whole_trace = config.traceCtrlPref_.saveAll_;
    // The trace control has told why; a script learns that the run did not start.
    if (!traceControl_.prepare(adapter_->handle(), adapter_->cmd_stack(), adapter_->cash(), whole_trace))
        throw TraceNotPrepared();
    try {
        info->save();
        if (const int err = adapter_->go())
            throw std::runtime_error(
                to_std_string(tr("Ошибка при запуске устройства: %1").arg(to_qstring(msp::error_text(err)))));
    } catch (...) {
        // The device does not run: neither may the trace's thread, which waits for its start.
        traceControl_.abandon();
        throw;
    }
    traceControl_.start();
    info->set_running(true);
}

void MTControl::keepTraceFileNameInConfig()
{
    traceControl_.setFileNameStore(
        [this] { return config() ? to_qstring(mt_config(config()).traceFileName_) : QString(); },
        [this](const QString& name) {
            if (config())
                mt_config_for_writing(config()).traceFileName_ = to_std_string_checked(name);
        });
    traceControl_.syncWithTracFileNameVal();
}

void MTControl::load_config_from_file(const QString& file_name)
{
    MKO_CHECK(config() != nullptr);
    read_mt_config_file(mt_config_for_writing(config()), file_name);
    if (device)
        mt_config_for_writing(config()).adapt_to_device(*device);
    // The window shows, and its check boxes keep, what the device now works with.
    if (auto* window = dynamic_cast<MTWindow*>(this->window()))
        window->syncWithConfig();
    // It shows the trace the configuration names: the way a script reads a stored trace.
    traceControl_.syncWithTracFileNameVal();
    info->notify_info_changed();
}

void MTControl::runReported()
{
    try {
        run();
    } catch (const TraceNotPrepared&) {
        // The user has been told why already.
    } catch (const std::exception& e) {
        mko::core::Output::error(to_qstring(e.what()));
    }
}

void MTControl::stop()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    if (!info->is_running())
        return;
    // The reader thread ends before the stacks it reads are destroyed.
    traceControl_.stop();
    const int err = adapter_ ? adapter_->stop() : 0;
    if (err != 0) {
        qDebug("%s: stop error %d", Q_FUNC_INFO, err);
        mko::core::Output::error(tr("Ошибка при остановке устройства: %1").arg(to_qstring(msp::error_text(err))));
    }
    info->set_running(false);
}

void MTControl::on_switch_off()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    if (!info->is_running())
        adapter_.reset();
}

void MTControl::switch_off()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    mko::core::iface::DeviceInfo* record = info;
    if (config())
        mko::core::save_to_workspace(*config());
    record->store_state();
    if (record->is_running())
        stop();
    if (device)
        device->update_info();
    record->set_control(nullptr);
    adapter_.reset();
    delete this; // the window, the configuration and the adapter's access go with it
    mko::core::record_switched_off(*record);
    record->set_import_export_enabled(false, false);
    record->notify_state_changed();
}

void MTControl::save_trace_as_text(const QString& file_name)
{
    traceControl_.saveAsText(file_name, true);
}

void MTControl::attachCollector(IBusStatCollector* collector)
{
    collectorHolder_.set(collector);
}

void MTControl::detachCollector(IBusStatCollector*)
{
    collectorHolder_.set(nullptr);
}

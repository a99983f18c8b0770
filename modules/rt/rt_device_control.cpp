#include "modules/rt/rt_device_control.h"

#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_switch_off.h"
#include "framework/core/device_window.h"
#include "framework/core/msp_error.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/config/rt_config_file.h"
#include "modules/rt/gui/rt_window.h"
#include "modules/rt/rt_device.h"

#include "varnix3.h"

#include <QCoreApplication>

#include <stdexcept>

namespace rt {

namespace {

constexpr uint16_t kTerminalMode = 2;
constexpr int kOpenBoardRam = MSP_OPEN_BOARD_RAM; // 1
constexpr int kOpenCut4K = MSP_OPEN_CUT_4K;       // 8
constexpr unsigned kFixedWords = 520;
constexpr unsigned kDataBufferWords = 1920;      // 60 buffers of 32 words
constexpr unsigned kBroadcastBufferWords = 960;  // 30 more
constexpr int kResetCommand = 1;

QString tr(const char* text)
{
    return QCoreApplication::translate("rt::DeviceControl", text);
}

QString library_text(int code)
{
    return to_qstring(msp::error_text(code));
}

// Words of the command stack a size code selects (4 words an entry).
unsigned command_stack_words(int code)
{
    switch (code) {
    case 0:
        return 256;
    case 0x2000:
        return 512;
    case 0x4000:
        return 1024;
    default:
        return 2048;
    }
}

} // namespace

DeviceControl::DeviceControl(mko::core::CoreDevice* device, mko::core::iface::DeviceInfo* info)
    : mko::core::DeviceControl(device, info, nullptr), trace_(kTerminalMode)
{
    QObject::connect(&trace_, &TraceControl::recordingFailed, &trace_,
                     [this](const QString& text) { set_pending_failure(text); });
}

DeviceControl::~DeviceControl()
{
    // The trace reader reads through the terminal's register cache: it stops first.
    if (trace_running_) {
        trace_.stop();
        trace_running_ = false;
    }
    // The window shows the trace: it goes before the trace control does.
    set_window(nullptr);
    binding_.reset();
}

RTConfig* DeviceControl::rt_config() const
{
    return dynamic_cast<RTConfig*>(config());
}

int DeviceControl::rt_address()
{
    const RTConfig* config = rt_config();
    return config ? config->AllConf_.rtAddrv() : -1;
}

unsigned DeviceControl::required_ram()
{
    const RTConfig* config = rt_config();
    MKO_CHECK(config != NULL);
    return kFixedWords + command_stack_words(config->RTConf_->cmdStackSizev()) + kDataBufferWords +
           (config->RTConf_->separateBcBuffers_() ? kBroadcastBufferWords : 0);
}

unsigned DeviceControl::total_ram()
{
    const int words = msp_RamTotal(device->handle());
    return words > 0 ? unsigned(words) : 0;
}

bool DeviceControl::has_enough_ram()
{
    return total_ram() >= required_ram();
}

int DeviceControl::wanted_open_flags() const
{
    const ComConf& com = *rt_config()->ComConf_;
    int flags = device->mode();
    flags = com.ramCutTo4kw ? (flags | kOpenCut4K) : (flags & ~kOpenCut4K);
    flags = com.ramLocation != Conf::RamOnCrystal ? (flags | kOpenBoardRam) : (flags & ~kOpenBoardRam);
    return flags;
}

bool DeviceControl::whole_trace_wanted() const
{
    // The configuration decides, also for a script's device without window: the window's
    // check box writes it and a loaded configuration file sets it.
    const RTConfig* config = rt_config();
    return config && config->traceCtrlPref_.saveAll_;
}

void DeviceControl::keepTraceFileNameInConfig()
{
    trace_.setFileNameStore(
        [this] { return rt_config() ? to_qstring(rt_config()->traceFileName_) : QString(); },
        [this](const QString& name) {
            if (RTConfig* config = rt_config()) {
                config->traceFileName_ = to_std_string_checked(name);
                config->set_modified();
            }
        });
    trace_.syncWithTracFileNameVal();
}

void DeviceControl::run()
{
    if (info->is_running())
        return;
    RTConfig* config = rt_config();
    MKO_CHECK(config != NULL);

    const int flags = wanted_open_flags();
    // A refusal reaches the caller: a script as its error, the window's run as the error box.
    const auto refuse = [](const QString& text) { throw std::runtime_error(to_std_string(text)); };
    if (flags != device->mode() && !device->reopen(flags)) {
        // Nothing can go on with an adapter that did not open again.
        refuse(tr("Устройство потеряно.") + QLatin1Char('\n') +
               to_qstring(msp::error_message(device->library_error(), "Open(%i): ", int(device->dev_no()))));
    }
    if (!has_enough_ram())
        refuse(tr("Критическая ошибка: Недостаточно памяти для указанной конфигурации"));

    binding_ = std::make_unique<RTDevice>(device, config);
    int result = msp_Command(device->handle(), kResetCommand);
    if (result == 0)
        result = binding_->configure(RTDevice::kAllParts);
    if (result != 0)
        refuse(tr("Критическая ошибка: Не удалось сконфигурировать устройство: %1").arg(library_text(result)));
    binding_->attach(&config->AllConf_);

    if (!trace_.prepare(binding_->handle(), binding_->stack_id(), binding_->cash(), whole_trace_wanted())) {
        // The trace control has told the user why; nothing may go on answering on the bus
        // while the device shows it is not running, and a script learns that it did not start.
        binding_->detach(&config->AllConf_);
        throw TraceNotPrepared();
    }
    info->save();
    trace_.start();
    trace_running_ = true;
    info->set_running(true);
}

void DeviceControl::stop()
{
    if (!info->is_running())
        return;
    trace_.stop();
    trace_running_ = false;
    if (binding_) {
        if (const int result = binding_->detach(&rt_config()->AllConf_))
            mko::core::Output::error(tr("Критическая ошибка при остановке устройства: %1").arg(library_text(result)));
    }
    info->set_running(false);
}

void DeviceControl::switch_off_adapter()
{
    if (config())
        mko::core::save_to_workspace(*config());
    if (const int result = msp_Command(device->handle(), kResetCommand))
        mko::core::Output::error(tr("Критическая ошибка при отключении устройства: %1").arg(library_text(result)));
    device->close();
}

void DeviceControl::switch_off()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    if (config())
        mko::core::save_to_workspace(*config());
    info->store_state();
    if (info->is_running())
        stop();
    device->update_info();
    mko::core::iface::DeviceInfo* record = info;
    record->set_control(nullptr);
    switch_off_adapter();
    delete this;
    mko::core::record_switched_off(*record);
    record->set_import_export_enabled(false, false);
    record->notify_state_changed();
}

void DeviceControl::save_trace_as_text(const QString& file_name)
{
    trace_.saveAsText(file_name, true);
}

void DeviceControl::load_config_from_file(const QString& file_name)
{
    RTConfig* config = rt_config();
    MKO_CHECK(config != NULL);
    import_rt_config(*config, file_name, *device);
    // The window shows, and its check boxes keep, what the device now works with.
    if (auto* window = dynamic_cast<RTWindow*>(this->window())) {
        window->syncWidgets();
        window->updateWindowTitle();
    } else {
        // It shows the trace the configuration names: the way a script reads a stored trace.
        trace_.syncWithTracFileNameVal();
    }
    info->notify_info_changed();
}

} // namespace rt

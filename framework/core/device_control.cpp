#include "framework/core/device_control.h"

#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/core_device.h"
#include "framework/core/model/device_config.h"
#include "framework/core/device_hold.h"
#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "framework/io/project/config_file.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/program_end.h"

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <stdexcept>

namespace mko::core {

namespace {
constexpr int kEventSliceMs = 200;

std::atomic<int> live_controls{0};
}

int DeviceControl::live_count()
{
    return live_controls.load();
}

DeviceControl::DeviceControl()
{
    ++live_controls;
}

DeviceControl::DeviceControl(CoreDevice* device, iface::DeviceInfo* info, std::unique_ptr<DeviceConfig> config)
    : device(device), info(info), config_(std::move(config))
{
    ++live_controls;
}

DeviceControl::~DeviceControl()
{
    --live_controls;
    if (info && info->control() == this)
        info->set_control(nullptr);
    // The device is switched off: whatever held this opening of it (a script run's device
    // object, also one of another run) holds nothing now.
    if (info)
        end_holds(info);
    // The window goes first: it may still look at the configuration.
    window_.reset();
    config_.reset();
    if (device)
        device->close();
}

void DeviceControl::set_config(std::unique_ptr<DeviceConfig> config)
{
    config_ = std::move(config);
}

void DeviceControl::set_window(std::unique_ptr<DeviceWindow> window)
{
    window_ = std::move(window);
}

void DeviceControl::set_pending_failure(const QString& text)
{
    // The first failure is the cause; later ones follow from it.
    if (pending_failure_.isEmpty())
        pending_failure_ = text;
}

QString DeviceControl::take_pending_failure()
{
    QString text;
    text.swap(pending_failure_);
    return text;
}

void DeviceControl::run()
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    info->commands()->run_command()->exec_for_script();
}

void DeviceControl::stop()
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    info->commands()->stop_command()->exec_for_script();
}

void DeviceControl::switch_off()
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    iface::DeviceInfo* record = info;
    record->commands()->switch_off_command()->exec_for_script();
    // This control may be gone now: only the kept record is used.
    record->notify_state_changed();
}

void DeviceControl::save_trace_as_text(const QString& file_name)
{
    auto* traced = dynamic_cast<trace::IControlledWin*>(window_.get());
    // A script may ask this of a device opened without a window: an error, not the end
    // of the program.
    if (!traced)
        throw std::runtime_error(to_std_string(QCoreApplication::translate(
            "mko::core::DeviceControl", "У устройства нет окна с трассой: трасса не сохранена")));
    traced->saveAsText(file_name);
}

void DeviceControl::wait_for_end()
{
    qDebug("(%s, %d): begin", Q_FUNC_INFO, __LINE__);
    iface::DeviceInfo* record = info;
    // A run without end is left when the program is asked to end.
    const ProgramEnd& end = ProgramEnd::instance();
    while (record->state() == dsRunning && !end.requested())
        QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMs);
}

void DeviceControl::load_config_from_file(const QString& file_name)
{
    MKO_CHECK(config_ != nullptr);
    mko::io::load_device_config(config_.get(), file_name);
    info->notify_info_changed();
}

} // namespace mko::core

#pragma once
// Modules that tests stand in for the program's modules: they open a device with a
// configuration the project can store and a window that records the runs of its device,
// and they can be told to fail the way a broken module would.

#include "framework/core/MKOApplication.h"
#include "framework/core/Module.h"
#include "framework/core/config_in_workspace.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_window.h"
#include "framework/core/model/mode_flags.h"
#include "tests/support/frame_config.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace fixture {

// The order in which devices were started, as "<identity> <mode text>".
inline QStringList& run_log()
{
    static QStringList log;
    return log;
}

class RecordingWindow : public mko::core::DeviceWindow {
public:
    using DeviceWindow::DeviceWindow;
    void run() override
    {
        run_log() << QString::fromStdString(control_->info->name()) + QLatin1Char(' ')
                         + QString::number(control_->config()->mode);
        control_->info->set_running(true);
    }
    void stop() override { control_->info->set_running(false); }
    void import() override { ++imports; }
    void Export() override { ++exports; }
    int imports = 0;
    int exports = 0;
};

class FakeModule : public mko::core::Module {
public:
    enum class Failure { none, before_control, after_control };

    explicit FakeModule(uint16_t mode) : Module(mode) {}

    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, mko::core::WithWindow with_window) override
    {
        if (failure == Failure::before_control)
            throw std::runtime_error("module failure");
        auto settings = std::make_unique<FrameConfig>();
        settings->mode = mode;
        settings->set_device_id(device->name());
        settings->init_id();
        if (config)
            mko::core::load_from_workspace(*settings, *config);
        auto* control = new mko::core::DeviceControl(adapter, device, std::move(settings));
        if (with_window == mko::core::WithWindow::yes)
            control->set_window(std::make_unique<RecordingWindow>(control));
        last_window = control->window();
        if (failure == Failure::after_control) {
            // A module that attached its control before it failed.
            device->set_control(control);
            throw std::runtime_error("module failure");
        }
        return control;
    }

    Failure failure = Failure::none;
    QPointer<mko::core::DeviceWindow> last_window;
};

// Stands a fake module in for the program's module of `mode`; the application owns it.
inline FakeModule* stand_in_module(uint16_t mode)
{
    auto module = std::make_unique<FakeModule>(mode);
    FakeModule* fake = module.get();
    mko::core::MKOApplication::instance()->module_mgr()->replace(std::move(module));
    return fake;
}

} // namespace fixture

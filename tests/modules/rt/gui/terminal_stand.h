#pragma once
// A device opened as remote terminal through the RT module, with its window, in a project of
// the program's simulated adapters on the emulated bus (manual clock).

#include "framework/core/MKOApplication.h"
#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/rt_window.h"
#include "modules/rt/rt_device_control.h"
#include "modules/rt/rt_module.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/open_project.h"

namespace fixture {

class TerminalStand {
public:
    explicit TerminalStand(int adapter = kRtDevice)
    {
        start_simulated_bus();
        record_ = open_adapter_in(project_, adapter);
        if (!record_)
            return;
        control_ = dynamic_cast<rt::DeviceControl*>(
            RTModule::instance()->open(record_->mko_dev(), record_, nullptr, mko::core::WithWindow::yes));
    }
    ~TerminalStand()
    {
        delete control_;
        set_cash_option(CashOption::automatic);
    }
    TerminalStand(const TerminalStand&) = delete;
    TerminalStand& operator=(const TerminalStand&) = delete;

    bool ready() const { return control_ && window(); }
    OpenProject& project() { return project_; }
    mko::core::DeviceInfo* record() const { return record_; }
    rt::DeviceControl* control() const { return control_; }
    RTWindow* window() const { return dynamic_cast<RTWindow*>(control_->window()); }
    RTConfig& config() const { return *control_->rt_config(); }
    void forget_control() { control_ = nullptr; }

private:
    OpenProject project_;
    mko::core::DeviceInfo* record_ = nullptr;
    rt::DeviceControl* control_ = nullptr;
};

} // namespace fixture

#pragma once
// A device opened as bus controller in a project of the simulated adapters, on the emulated
// bus with the manual clock (or the one that runs with time): its record, a control owning a
// BcConfig and the BC window, bound as the module binds them.

#include "framework/core/MKOApplication.h"
#include "framework/core/core_device.h"
#include "framework/core/device_cash.h"
#include "framework/core/device_control.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "modules/bc/bc_ctl.h"
#include "modules/bc/bcdlg.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/open_project.h"

#include <memory>

namespace fixture {

class BcStand {
public:
    explicit BcStand(int adapter = kBcDevice, BusClock clock = BusClock::manual)
    {
        start_simulated_bus(clock);
        record_ = open_adapter_in(project_, adapter);
        if (!record_)
            return;
        auto config = std::make_unique<BcConfig>();
        BcConfig* bound = config.get();
        control_ = std::make_unique<BcCtl>(record_->mko_dev(), record_, std::move(config));
        record_->set_control(control_.get());
        auto window = std::make_unique<bc::Dlg>(control_.get());
        window_ = window.get();
        control_->set_window(std::move(window));
        window_->bind_commands(record_->commands());
        window_->set_config(bound);
        record_->set_running(false);
    }
    ~BcStand()
    {
        if (record_)
            record_->set_control(nullptr);
        control_.reset();
        set_cash_option(CashOption::automatic);
    }
    BcStand(const BcStand&) = delete;
    BcStand& operator=(const BcStand&) = delete;

    bool ready() const { return window_ != nullptr; }
    OpenProject& project() { return project_; }
    mko::core::DeviceInfo* record() const { return record_; }
    BcCtl* control() const { return control_.get(); }
    bc::Dlg* window() const { return window_; }
    Ui::BcDlgForm& form() const { return window_->form(); }
    BcConfig& config() const { return *window_->config(); }
    // Destroys the control and its window (a running frame included).
    void close_window()
    {
        control_.reset();
        window_ = nullptr;
    }

private:
    OpenProject project_;
    mko::core::DeviceInfo* record_ = nullptr;
    std::unique_ptr<BcCtl> control_;
    bc::Dlg* window_ = nullptr;
};

// Whether a controller window's trace holds every message the emulated bus completed (a stack
// ring: as many as it keeps). The frame's stack holds one pass: a manual bus clock stepped on
// before this holds would lose a pass that the adapter's own clock leaves to a trace thread
// that does not get the processor.
inline bool trace_took_every_message(bc::Dlg& window, int adapter = kBcDevice)
{
    trace::Trace* trace = window.traceControl().trace();
    if (trace == nullptr)
        return true;
    vx3emu_stats stats{};
    vx3emu_get_stats(adapter, &stats);
    quint64 expected = stats.bc_messages;
    if (auto* ring = qobject_cast<trace::StackTrace*>(trace))
        expected = qMin<quint64>(expected, ring->stackSize());
    return trace->size() >= expected;
}

} // namespace fixture

/*
 * Starts the emulated bus, opens the generator's adapter in a project and has the tester module
 * create a control with its window. A failed step leaves the control null, so callers check
 * ready() first: frame() and results() follow the pointer unchecked. The destructor body deletes
 * the control before the project member it was opened in is destroyed.
 */
#pragma once
// A tester device opened with its window through the tester module, in a project of the
// simulated adapters, on the emulated bus with the manual clock.

#include "framework/core/MKOApplication.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "modules/tester/control/tst_ctl.h"
#include "modules/tester/gui/tst_window.h"
#include "modules/tester/model/tst_config.h"
#include "modules/tester/tst_module.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/modules/tester/generator_fixture.h"
#include "tests/support/open_project.h"

namespace fixture {

class TesterStand {
public:
    TesterStand()
    {
        startEmulatedBus();
        record_ = open_adapter_in(project_, kGeneratorDevice);
        if (!record_)
            return;
        // The module is needed only for the open call; the control outlives it and belongs to this
        // stand.
        TstModule module;
        control_ = dynamic_cast<TstCtl*>(module.open(record_->mko_dev(), record_, nullptr, mko::core::WithWindow::yes));
    }
    ~TesterStand() { delete control_; }
    TesterStand(const TesterStand&) = delete;
    TesterStand& operator=(const TesterStand&) = delete;

    bool ready() const { return control_ && window(); }
    mko::core::DeviceInfo* record() const { return record_; }
    TstCtl* control() const { return control_; }
    TstWindow* window() const { return control_ ? dynamic_cast<TstWindow*>(control_->window()) : nullptr; }
    Tester::SFrame& frame() const { return control_->tstConfig()->frame; }
    Tester::ResSer& results() const { return control_->tstConfig()->results; }
    // For a test in which something else deletes the control: the destructor then deletes null,
    // which does nothing.
    void forget_control() { control_ = nullptr; }

private:
    OpenProject project_;
    mko::core::DeviceInfo* record_ = nullptr;
    TstCtl* control_ = nullptr;
};

} // namespace fixture

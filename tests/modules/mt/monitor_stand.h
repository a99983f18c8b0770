#pragma once
// A monitor device opened through the monitor module in a project of the simulated
// adapters, on the emulated bus with the manual clock, and a bus controller beside it.

#include "framework/core/MKOApplication.h"
#include "framework/core/core_device.h"
#include "framework/core/device_info.h"
#include "framework/core/device_mgr.h"
#include "framework/core/device_cash.h"
#include "modules/mt/mt_control.h"
#include "modules/mt/mt_module.h"
#include "shared/trace/message.h"
#include "shared/trace/trace.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/shared/trace/emulated_adapters.h"
#include "tests/support/open_project.h"

#include <QList>

namespace fixture {

constexpr int kMonitorAdapter = kMtDevice; // PCI, on-chip and on-board memory
constexpr int kControllerAdapter = kBcDevice;

class MonitorStand {
public:
    explicit MonitorStand(mko::core::WithWindow with_window = mko::core::WithWindow::no,
                          int adapter = kMonitorAdapter, BusClock clock = BusClock::manual)
    {
        start_simulated_bus(clock);
        record_ = open_adapter_in(project_, adapter);
        if (!record_)
            return;
        control_ = dynamic_cast<MTControl*>(
            MTModule::instance()->open(record_->mko_dev(), record_, nullptr, with_window));
    }
    ~MonitorStand()
    {
        delete control_; // still ours unless a switch-off took it
        set_cash_option(CashOption::automatic);
    }
    MonitorStand(const MonitorStand&) = delete;
    MonitorStand& operator=(const MonitorStand&) = delete;

    bool ready() const { return control_ != nullptr; }
    OpenProject& project() { return project_; }
    mko::core::DeviceInfo* record() const { return record_; }
    mko::core::CoreDevice* adapter() const { return record_->mko_dev(); }
    MTControl* control() const { return control_; }
    // After a switch-off deleted the control.
    void forget_control() { control_ = nullptr; }

private:
    OpenProject project_;
    mko::core::DeviceInfo* record_ = nullptr;
    MTControl* control_ = nullptr;
};

// A bus controller on its own adapter that sends, once, a receive to terminal 5 (sa 1), a
// receive to terminal 6 (sa 1) and a transmit from terminal 5 (sa 3); 10 ms of bus time.
inline void send_three_messages()
{
    const Bc bc = openBc(3);
    addMessage(bc, 1, 5, 1, 0, 2);
    addMessage(bc, 1, 6, 1, 0, 2);
    addMessage(bc, 2, 5, 3, 0, 1);
    startBc(bc, 0);
    vx3emu_advance(10000);
    msp_Close(bc.handle);
}

constexpr uint16_t kReceiveTo5 = 0x2822;
constexpr uint16_t kReceiveTo6 = 0x3022;
constexpr uint16_t kTransmitFrom5 = 0x2C61;

// The command words of the trace's messages, in order.
inline QList<int> trace_commands(trace::Trace* trace)
{
    QList<int> commands;
    if (!trace)
        return commands;
    for (unsigned i = 0; i < trace->size(); ++i) {
        trace::Message message;
        if (trace->message(i, message))
            commands << message.command;
    }
    return commands;
}

} // namespace fixture

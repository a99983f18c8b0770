#pragma once
// Windows and controls the program has no module for yet: a stored-trace viewer that
// shows nothing, and a device open as several remote terminals with the terminals a
// test chooses.

#include "framework/core/device_window.h"
#include "framework/core/mrt_device_control.h"
#include "framework/core/vrt_device_info.h"
#include "framework/gui/mdi/stored_trace_viewer.h"

#include <QFileInfo>

#include <memory>
#include <set>
#include <vector>

namespace fixture {

class FakeTraceViewer : public StoredTraceViewer {
public:
    FakeTraceViewer(const QString& file, int mode)
        : StoredTraceViewer(QStringLiteral("Трасса")), file(file), mode(mode) {}
    QString fileName() const override { return QFileInfo(file).fileName(); }
    void ask_to_close() { emit close_window(this); }
    QString file;
    int mode;
};

// A virtual terminal whose state and running flag a test sets.
class FakeTerminal : public mko::core::VRTDeviceInfo {
public:
    using VRTDeviceInfo::VRTDeviceInfo;
    mko::core::DeviceState state() const override { return shown_state; }
    bool is_running() const override { return shown_state == mko::core::dsRunning; }
    mko::core::DeviceState shown_state = mko::core::dsReady;
};

// A device open as several terminals: it serves the addresses given, each with a control
// that has a window.
class FakeSeveralTerminals : public mko::core::MRTDeviceControl {
public:
    FakeSeveralTerminals(mko::core::iface::DeviceInfo* device, const std::set<int>& served)
        : MRTDeviceControl(nullptr, device, std::make_unique<mko::core::DeviceConfig>())
    {
        config()->mode = 0x40;
        for (int index = 0; index < 32; ++index)
            terminals_.push_back(std::make_unique<FakeTerminal>(index, this));
        for (int address = 0; address < 32; ++address) {
            if (!served.count(address)) {
                controls_.push_back(nullptr);
                continue;
            }
            auto control = std::make_unique<mko::core::DeviceControl>(nullptr, terminals_[size_t(address)].get(),
                                                                      std::make_unique<mko::core::DeviceConfig>());
            control->set_window(std::make_unique<mko::core::DeviceWindow>(control.get()));
            control->window()->setWindowTitle(QStringLiteral("ОУ-окно %1").arg(address));
            controls_.push_back(std::move(control));
        }
    }
    ~FakeSeveralTerminals() override
    {
        // The terminals' controls point to the terminals: they go first.
        controls_.clear();
    }

    mko::core::iface::DeviceInfo* virtual_device(int index) override { return terminals_.at(size_t(index)).get(); }
    mko::core::DeviceControl* terminal_control(int address) override { return controls_.at(size_t(address)).get(); }
    mko::core::DeviceControl* create_terminal_control(int address, mko::DevConfigID*) override
    {
        return new mko::core::DeviceControl(nullptr, terminals_.at(size_t(address)).get(),
                                            std::make_unique<mko::core::DeviceConfig>());
    }
    FakeTerminal& terminal(int index) { return *terminals_.at(size_t(index)); }

private:
    std::vector<std::unique_ptr<FakeTerminal>> terminals_;
    std::vector<std::unique_ptr<mko::core::DeviceControl>> controls_;
};

} // namespace fixture

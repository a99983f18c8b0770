#pragma once
// A project for script tests: the absent adapter PCI#1#7 remembered from an earlier run,
// and the present adapters PCI#2#8 (BC, RT, MT), PCI#3#8 (tester only) and USB#12 (BC,
// RT, MT), with fake modules for the bus controller, terminal and tester modes.

#include "framework/core/MKOApplication.h"
#include "framework/core/device_mgr.h"
#include "tests/framework/core/scripted_adapters.h"
#include "tests/framework/gui/device_fixture.h"
#include "tests/framework/gui/fake_module.h"

#include <optional>

namespace fixture {

// Like the bus controller's module, it gives every control a window whatever the caller
// asks for, and it keeps what the caller asked for.
class ScriptModule : public FakeModule {
public:
    using FakeModule::FakeModule;

    mko::core::DeviceControl* create(mko::core::CoreDevice* adapter, mko::core::DeviceInfo* device,
                                     mko::DevConfigID* config, mko::core::WithWindow with_window) override
    {
        asked_for = with_window;
        if (makes_nothing)
            return nullptr;
        return FakeModule::create(adapter, device, config, mko::core::WithWindow::yes);
    }

    std::optional<mko::core::WithWindow> asked_for;
    bool makes_nothing = false; // a module that cannot drive devices yet
};

inline ScriptModule* stand_in_script_module(uint16_t mode)
{
    auto module = std::make_unique<ScriptModule>(mode);
    ScriptModule* fake = module.get();
    mko::core::MKOApplication::instance()->module_mgr()->replace(std::move(module));
    return fake;
}

// Script numbers of the present adapters: the absent PCI#1#7 gets none.
constexpr int kPci28 = 0;
constexpr int kPci38 = 1; // tester only
constexpr int kUsb12 = 2;

struct ScriptProject {
    ScriptProject()
    {
        store_remembered_adapters(project, {"PCI#1#7/1101"});
        ScriptedAdapters::start({"PCI#2#8/2604", "USB#12/2620", "PCI#3#8/2619"});
        initialised = project.application().init();
        bc = stand_in_script_module(0x1);
        rt = stand_in_script_module(0x2);
        tester = stand_in_script_module(0x20);
    }
    mko::core::DeviceInfo* record(const char* name) { return record_of(*project.application().device_mgr(), name); }
    mko::core::DeviceMgr& devices() { return *project.application().device_mgr(); }

    OpenProject project;
    bool initialised = false;
    ScriptModule* bc = nullptr;
    ScriptModule* rt = nullptr;
    ScriptModule* tester = nullptr;
};

} // namespace fixture

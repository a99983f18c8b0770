#pragma once
// A mode in which a device works (bus controller, remote terminal, bus monitor, tester)
// is one module: it creates, for one device, the device's configuration, control and
// window. The module registry lists the modules and finds the one of a mode.

#include <cstdint>
#include <vector>

namespace mko {
class DevConfigID;
}

namespace mko::core {

class CoreDevice;
class DeviceControl;
class DeviceInfo;

class Module {
public:
    explicit Module(uint16_t mode) : mode(mode) {}
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The control of the device opened in this mode, or null. `config` names a stored
    // configuration to use, or is null; the flag means what the module makes of it.
    virtual DeviceControl* create(CoreDevice* adapter, DeviceInfo* device, mko::DevConfigID* config, bool flag) = 0;
    // create(), then the device's five commands drive the control's window.
    virtual DeviceControl* open(CoreDevice* adapter, DeviceInfo* device, mko::DevConfigID* config, bool flag);

    uint16_t mode;
};

// The modules, in the order start-up lists them.
using ModuleAccessor = Module* (*)();
void register_module(ModuleAccessor accessor);

class ModuleMgr {
public:
    ModuleMgr();
    ModuleMgr(const ModuleMgr&) = delete;
    ModuleMgr& operator=(const ModuleMgr&) = delete;

    void register_modules();
    void add(Module* module) { modules_.push_back(module); }
    // The OR of every registered module's mode flag.
    unsigned modes() const;
    // The module whose mode flag equals `mode` exactly, or null.
    Module* find(uint16_t mode) const;

private:
    std::vector<Module*> modules_; // not owned
};

} // namespace mko::core

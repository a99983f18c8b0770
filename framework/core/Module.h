#pragma once
// A mode in which a device works (bus controller, remote terminal, bus monitor, tester)
// is one module: it creates, for one device, the device's configuration, control and
// window. The module registry lists the modules and finds the one of a mode.

#include <cstdint>
#include <memory>
#include <vector>

namespace mko {
class DevConfigID;
}

namespace mko::core {

class CoreDevice;
class DeviceControl;
class DeviceInfo;

// Whether a device opened in a mode gets its window: the device tree opens devices with
// their windows, a control made for a script alone may do without.
enum class WithWindow : bool { no = false, yes = true };

class Module {
public:
    explicit Module(uint16_t mode) : mode(mode) {}
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The control of the device opened in this mode (the caller owns it), or null.
    // `config` names a stored configuration to use, or is null for standard settings.
    virtual DeviceControl* create(CoreDevice* adapter, DeviceInfo* device, mko::DevConfigID* config,
                                  WithWindow with_window) = 0;
    // create(), then the device's five commands drive the control's window.
    virtual DeviceControl* open(CoreDevice* adapter, DeviceInfo* device, mko::DevConfigID* config,
                                WithWindow with_window);

    uint16_t mode;
};

// The ordered start-up list names the modules: one factory each, in registry order.
using ModuleFactory = std::unique_ptr<Module> (*)();
void register_module(ModuleFactory factory);

// The module registry: it makes one module of each registered factory and owns them.
class ModuleMgr {
public:
    ModuleMgr();
    ~ModuleMgr();
    ModuleMgr(const ModuleMgr&) = delete;
    ModuleMgr& operator=(const ModuleMgr&) = delete;

    void add(std::unique_ptr<Module> module);
    // Puts the module in the place of the registered one of its mode (or adds it), so
    // that a stand-in (a test's fake) serves that mode.
    void replace(std::unique_ptr<Module> module);
    // The OR of every registered module's mode flag.
    unsigned modes() const;
    // The module whose mode flag equals `mode` exactly, or null.
    Module* find(uint16_t mode) const;

private:
    std::vector<std::unique_ptr<Module>> modules_;
};

} // namespace mko::core

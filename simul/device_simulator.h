#pragma once
// Simulated adapters behind the adapter library's null driver: without hardware the
// program still finds adapters of every model, opens them and reads and writes their
// registers and memories, which live in host memory.

#include "varnix3.h"

#include <cstdint>
#include <vector>

namespace simul {

constexpr int kMaxSimulatedDevices = 9;

// One simulated adapter's description, as the library hands it to the program.
const msp_DeviceInfoEx& simulated_device_record(int index);

// The simulator behind the null driver. One per process; the library calls it one
// callback at a time.
class DeviceSimulator {
public:
    static DeviceSimulator& instance();

    // Clears every slot, installs the callbacks and starts the library on the null driver.
    void start(int device_count);
    int count() const { return count_; }

    int open(int index);
    int close(int index);
    uint16_t read(int index, int space, uint32_t address);
    int write(int index, int space, uint32_t address, uint16_t value);
    int device_info(int index, const msp_DeviceInfoEx** record, const null_DeviceTypeInfo** type);

private:
    struct Slot {
        int open_count = 0;
        const null_DeviceTypeInfo* type = nullptr;
        std::vector<uint16_t> registers;
        std::vector<uint16_t> ram;
        std::vector<uint16_t> external_ram;
    };

    DeviceSimulator() = default;
    // The slot of an opened device, or null (the caller refuses the request).
    Slot* opened_slot(int index);
    std::vector<uint16_t>* memory(Slot& slot, int space);

    int count_ = 0;
    Slot slots_[kMaxSimulatedDevices];
};

} // namespace simul

// Starts the simulator on the first call: three adapters for "shortset", nine otherwise.
// Later calls keep it. Every call also adds the two simulated instruments to the device
// manager's instrument list, before the device manager looks for hardware.
void simulate_devices(bool shortset);

#pragma once

// Keeps the adapter library started for as long as it lives. With the simulator driver
// the library starts on the null driver, on which the simulated adapters are installed
// later; otherwise it looks for hardware. Results are ignored: the program runs on
// without adapters.
class AdapterLibraryGuard {
public:
    explicit AdapterLibraryGuard(bool simulator_driver);
    ~AdapterLibraryGuard();
    AdapterLibraryGuard(const AdapterLibraryGuard&) = delete;
    AdapterLibraryGuard& operator=(const AdapterLibraryGuard&) = delete;
};

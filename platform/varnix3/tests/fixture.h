#pragma once
// Shared set-up of the varnix3 suites: a clean library on the manual clock with
// the built-in test simulator's standard nine devices:
//   0 PCI 0x1101 (busy)  1 PCI 0x2604  2, 3 PCI 0x2614  4 PCI 0x2617
//   5 PCI 0x2619 (tester)  6, 7 USB 0x2620  8 VXI 0x8347
#include "varnix3.h"
#include "varnix3_emu.h"

#include <QtTest>

namespace fixture {

enum Device { kBusy1101 = 0, k2604 = 1, k2614 = 2, k2614b = 3, k2617 = 4, kTester2619 = 5, kUsb2620 = 6,
              kUsb2620b = 7, kVxi8347 = 8 };

inline void startStandardLibrary(int count = 9)
{
    vx3emu_reset_library();
    QCOMPARE(vx3emu_set_clock(VX3EMU_CLOCK_MANUAL), 0);
    QCOMPARE(vx3emu_use_test_simulator(count, nullptr), 0);
    QCOMPARE(msp_StartupDrv(MSP_DRIVER_NULL), 0);
}

// Opens device `dev` regularly and fails the test when that does not work.
inline int openAdapter(int dev, int flags = 0)
{
    const int h = msp_OpenEx(dev, flags);
    if (h == 0)
        qFatal("msp_OpenEx(%d, %d) failed with %d", dev, flags, msp_GetLastError());
    return h;
}

inline int openBackDoor(int dev)
{
    const int h = mspi_OpenBackDoor(dev);
    if (h == 0)
        qFatal("mspi_OpenBackDoor(%d) failed with %d", dev, msp_GetLastError());
    return h;
}

} // namespace fixture

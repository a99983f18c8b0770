/*
 * Pairs one library start, on the null driver or the regular one, with one cleanup at destruction.
 */
#include "framework/gui/main/adapter_library_guard.h"

#include "framework/core/msp_wrappers.h"

AdapterLibraryGuard::AdapterLibraryGuard(bool simulator_driver)
{
    if (simulator_driver)
        msp_StartupDrv(MSP_DRIVER_NULL);
    else
        msp_Startup();
}

AdapterLibraryGuard::~AdapterLibraryGuard()
{
    msp_Cleanup();
}

#pragma once
// The BC polling thread's loop and the window's pass counting, as the program
// runs them, driven step by step under the manual clock.
#include "varnix3.h"

#include <cstdint>

namespace fixture {

struct BcPoller {
    int h = 0;
    int stopAfterPasses = 0;   // N of the N-pass stop; 0 = endless
    uint32_t unit = 64;
    int base = 0;
    int lastR11 = -1, lastR3 = -1;
    bool frameDone = false;
    int passCount = 0;
    bool stopEventPosted = false;

    explicit BcPoller(int handle, int n = 0) : h(handle), stopAfterPasses(n)
    {
        msp_ReadReg(h, 13);
        static const uint32_t units[] = {64, 32, 16, 8, 4, 2};
        const int code = msp_GetVReg(h, MSPV_TIME_TAG_UNIT);
        unit = (code & 0x7F) == 0 && code <= 0x280 ? units[code >> 7] : 64;
        base = msp_ReadReg(h, 5);
    }

    // The window's completion handler.
    void frameCompleted()
    {
        ++passCount;
        const int n = stopAfterPasses;
        if (n == 0 || n == 1)
            return;
        bool last = passCount == n;
        if (!last && passCount == n - 1)
            last = msp_GetFlag(h, MSPF_BC_PASS_IN_PROGRESS) != 0;
        if (last)
            msp_WriteReg(h, 3, 0x0020);
        else if (passCount >= n)
            msp_WriteReg(h, 3, 0x0001);
        if (passCount >= n)
            stopEventPosted = true;
    }

    // One iteration of the loop; false when it would emit disabled().
    bool step()
    {
        const int r6 = msp_ReadReg(h, 6);
        if (r6 & 0x0008) {
            frameCompleted();
            frameDone = true;
        }
        if (!(msp_ReadReg(h, 1) & 0x0004))
            return false;
        const int r11 = msp_ReadReg(h, 11);
        const int r3 = msp_ReadReg(h, 3);
        if (r11 != lastR11 || r3 != lastR3 || frameDone) {
            base = msp_ReadReg(h, 5);
        } else {
            int elapsed = msp_ReadReg(h, 5) - base;
            if (elapsed < 0)
                elapsed += 65536;
            if (uint64_t(elapsed) * unit > 100000)
                return false;
        }
        lastR11 = r11;
        lastR3 = r3;
        frameDone = false;
        return true;
    }
};

} // namespace fixture

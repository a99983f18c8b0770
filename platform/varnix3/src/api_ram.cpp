// Entry points: adapter RAM through the handle's window, and generator RAM.
#include "chip.h"
#include "entry.h"

using namespace vx3;

namespace {

int32_t generator_window(const Adapter &adapter, Window &window)
{
    // A window of zero words means that the adapter has no generator RAM. Turning it into an error
    // here lets the msp_WG calls stop before they touch memory.
    window = chip::generator_window(adapter);
    return window.words == 0 ? MSP_ERR_UNSUPPORTED_FUNCTION : 0;
}

} // namespace

extern "C" {

msp_ERROR msp_WriteRamW(int h, unsigned short a, unsigned short v)
{
    return handle_status_entry(
        "msp_WriteRamW", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &handle) {
            // The block writer takes a pointer and a count, so a single word is passed as a block
            // of length 1.
            const uint16_t word = v;
            return chip::write_ram(lib, adapter, handle.window, a, &word, 1);
        },
        a, v);
}

int msp_ReadRamW(int h, unsigned short a)
{
    return handle_entry(
        "msp_ReadRamW", 0xFFFF, h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &handle, int &result) {
            // The word starts as 0xFFFF and is copied to result before the error is returned, so a
            // read that fails without storing anything yields 0xFFFF. A RAM cell can hold that
            // value too, so only the error status tells the two apart.
            uint16_t word = 0xFFFF;
            const int32_t error = chip::read_ram(lib, adapter, handle.window, a, &word, 1);
            result = word;
            return error;
        },
        a);
}

msp_ERROR msp_WriteRamBLK(int h, unsigned short a, const unsigned short *w, unsigned short n)
{
    return handle_status_entry(
        "msp_WriteRamBLK", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &handle) -> int32_t {
            // A null pointer is accepted only together with n = 0, where there is nothing to copy.
            if (w == nullptr && n > 0)
                return MSP_ERR_INVALID_PARAMETER;
            return chip::write_ram(lib, adapter, handle.window, a, w, n);
        },
        a, w, n);
}

msp_ERROR msp_ReadRamBLK(int h, unsigned short a, unsigned short *w, unsigned short n)
{
    return handle_status_entry(
        "msp_ReadRamBLK", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &handle) -> int32_t {
            // The same rule as for writing: a null destination is valid only for an empty block.
            if (w == nullptr && n > 0)
                return MSP_ERR_INVALID_PARAMETER;
            return chip::read_ram(lib, adapter, handle.window, a, w, n);
        },
        a, w, n);
}

msp_ERROR msp_FillRamBLK(int h, unsigned short a, unsigned short v, uint32_t n)
{
    return handle_status_entry(
        "msp_FillRamBLK", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &handle) {
            // The count is 32 bits wide here, while the block calls on the handle's window take 16
            // bits. One fill can therefore ask for 65536 words, which msp_WriteRamBLK cannot
            // express.
            return chip::fill_ram(lib, adapter, handle.window, a, v, n);
        },
        a, v, n);
}

int msp_RamTotal(int h)
{
    return handle_entry("msp_RamTotal", 0, h, Expect::device,
                        [&](Library &, Adapter &, Handle &handle, int &result) {
                            // The size comes from the window stored in the handle and is counted
                            // in words, so two handles on one adapter can give different answers.
                            result = int(handle.window.words);
                            return 0;
                        });
}

msp_ERROR msp_WGWriteRamW(int h, unsigned short a, unsigned short w)
{
    return handle_status_entry(
        "msp_WGWriteRamW", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &) -> int32_t {
            Window window;
            // The window is derived from the adapter, not taken from handle.window, so the
            // handle's own RAM window has no influence on generator access.
            if (const int32_t error = generator_window(adapter, window))
                return error;
            const uint16_t word = w;
            return chip::write_ram(lib, adapter, window, a, &word, 1);
        },
        a, w);
}

int msp_WGReadRamW(int h, unsigned short a)
{
    return handle_entry(
        "msp_WGReadRamW", 0xFFFF, h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &, int &result) -> int32_t {
            Window window;
            if (const int32_t error = generator_window(adapter, window))
                return error;
            // Preset as in msp_ReadRamW, so a read that stores nothing yields 0xFFFF.
            uint16_t word = 0xFFFF;
            const int32_t error = chip::read_ram(lib, adapter, window, a, &word, 1);
            result = word;
            return error;
        },
        a);
}

msp_ERROR msp_WGReadRamBLK(int h, uint32_t a, unsigned short *w, uint32_t n)
{
    return handle_status_entry(
        "msp_WGReadRamBLK", h, Expect::device,
        [&](Library &lib, Adapter &adapter, Handle &) -> int32_t {
            Window window;
            // The window test comes before the pointer test: an adapter without generator RAM
            // answers "unsupported function" even when w is null.
            if (const int32_t error = generator_window(adapter, window))
                return error;
            if (w == nullptr && n > 0)
                return MSP_ERR_INVALID_PARAMETER;
            // Address and count are both 32 bits wide here, so this call can name words above
            // 65535, which the 16-bit address of msp_WGReadRamW cannot.
            return chip::read_ram(lib, adapter, window, a, w, n);
        },
        a, w, n);
}

} // extern "C"

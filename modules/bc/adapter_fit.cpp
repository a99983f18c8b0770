/*
 * Works out which bus-controller settings an adapter can honour. One function reduces the device
 * information to a plain record, and the other derives the clock, memory and option answers from
 * that record alone. The second needs no device, only the values.
 */
#include "modules/bc/adapter_fit.h"

#include "framework/core/core_device.h"
#include "framework/core/model/core_device_id.h"

namespace bc {

AdapterCapabilities capabilities_of(const mko::core::CoreDeviceInfo& adapter, int32_t bus_type)
{
    AdapterCapabilities c;
    c.freqMask = static_cast<uint8_t>(adapter.available_freq());
    c.ramOnChipWords = adapter.ram_on_crystal_size();
    c.ramOnBoardWords = adapter.ram_on_board_size();
    c.typeId = adapter.dev_type_id();
    c.usb = bus_type == mko::core::btUSB;
    return c;
}

AdapterFit fit_to_adapter(const AdapterCapabilities& adapter, Conf::Freq configured)
{
    AdapterFit fit;
    for (Conf::Freq freq : {Conf::Freq16MHz, Conf::Freq12MHz})
        fit.clockAvailable[freq] = (adapter.freqMask >> freq & 1) != 0;
    fit.freq = configured;
    // The range test comes first because configured indexes a four-element array.
    const bool kept = configured >= 0 && configured < 4 && fit.clockAvailable[configured];
    if (!kept) {
        for (Conf::Freq freq : {Conf::Freq16MHz, Conf::Freq12MHz, Conf::Freq24MHz, Conf::Freq48MHz}) {
            if (fit.clockAvailable[freq]) {
                fit.freq = freq;
                break;
            }
        }
    }
    fit.chipRamUsable = adapter.ramOnChipWords != 0;
    fit.boardRamUsable = adapter.ramOnBoardWords != 0;
    // Set only when the board has memory to move to; with both sizes 0 it stays false.
    fit.moveToBoardRam = !fit.chipRamUsable && fit.boardRamUsable;
    fit.fullOptions = adapter.typeId == kFullOptionsAdapterType;
    fit.powerControl = adapter.usb;
    return fit;
}

} // namespace bc

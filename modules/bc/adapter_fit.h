#pragma once
// What the adapter in hand allows of the bus-controller settings: the clocks it offers,
// the memories it has, the options only its own type knows, and whether its power can be
// switched. The window applies the answer to its panes and to the configuration.

#include "framework/core/model/conf_enums.h"

#include <array>
#include <cstdint>

namespace mko::core {
class CoreDeviceInfo;
}

namespace bc {

// The adapter type that knows the eight extra stop, retry and no-data options.
constexpr int32_t kFullOptionsAdapterType = 0x1101;

struct AdapterCapabilities {
    int freqMask = 0;             // bit n: the clock of Conf::Freq value n is offered
    uint32_t ramOnChipWords = 0;
    uint32_t ramOnBoardWords = 0;
    int32_t typeId = 0;
    bool usb = false;             // the adapter's power can be switched
};

AdapterCapabilities capabilities_of(const mko::core::CoreDeviceInfo& adapter, int32_t bus_type);

struct AdapterFit {
    std::array<bool, 4> clockAvailable{}; // by Conf::Freq value
    Conf::Freq freq = Conf::Freq16MHz;    // the kept or chosen clock
    bool chipRamUsable = false;
    bool boardRamUsable = false;
    bool moveToBoardRam = false;          // no on-chip memory: the board's is the only one
    bool fullOptions = false;             // the eight type-specific options are shown
    bool powerControl = false;
};

// Only 16 and 12 MHz can be chosen (24 and 48 never here). The configured clock stays when
// offered, else the first offered of 16, 12 is taken; with none offered it stays.
AdapterFit fit_to_adapter(const AdapterCapabilities& adapter, Conf::Freq configured);

} // namespace bc

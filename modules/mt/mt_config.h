#pragma once
// The configuration of a device in the bus-monitor role: the address filter, the stack
// sizes, the communication settings, the trace preferences and the window's view level.

#include "framework/core/model/com_conf.h"
#include "framework/core/model/device_config.h"
#include "framework/io/metadata.h"
#include "modules/mt/stack_sizes.h"
#include "shared/gui/addr_mask_model.h"
#include "shared/trace/trace_ctrl_pref.h"

#include <cstdint>
#include <string>

namespace mko::core {
class CoreDeviceInfo;
}

class MTConfig : public mko::io::ISerializableImpl<MTConfig, mko::core::DeviceConfig> {
public:
    MTConfig();

    // Never checks the 2-microsecond interval; no trace file; brief view.
    void before_load() override;
    // The communication record's reset turns the interval check's switch back on: the
    // monitor keeps it off.
    void deserialize(mko::io::IArchiveNode& node) override;

    // Takes the adapter's memory sizes and clocks into comConf_.
    void adapt_to_device(const mko::core::CoreDeviceInfo& device);
    // The same from the adapter's figures: memory in words, the clock mask of Conf::AvailableFreq bits.
    void adapt_to_capabilities(uint32_t ram_on_crystal_words, uint32_t ram_on_board_words, int freq_mask);

    mt::AddrMaskModel addrMask_;
    mt::StackSizes stackSizes_;
    ComConf comConf_;
    std::string traceFileName_; // Windows-1251
    trace::TraceCtrlPref traceCtrlPref_;
    int32_t guilevel_ = 0; // 0 brief, 1 detailed
};

mko::io::IMetaobject* instance(const MTConfig*);

// The device's configuration seen as a monitor's; an internal error when there is none or
// it belongs to another mode. The writing form marks the configuration modified first.
const MTConfig& mt_config(const mko::core::DeviceConfig* config);
MTConfig& mt_config_for_writing(mko::core::DeviceConfig* config);

// Builds the "MTConfig" metaobject at start-up.
void MTConfig_metaobject_registrar();

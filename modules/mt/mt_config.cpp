/*
 * Keeps the monitor's stored settings, fits them to the adapter in use and describes them to the
 * archive code. Construction and loading begin from the defaults of before_load(); after a load,
 * adapt_to_device() corrects what the adapter cannot offer. The metaobject at the end ties each
 * stored member to its name.
 */
#include "modules/mt/mt_config.h"

#include "framework/core/base/check.h"
#include "framework/core/core_device.h"
#include "framework/core/model/mode_flags.h"

MTConfig::MTConfig()
{
    mode = mko::core::mfMT;
    init_id();
    before_load();
}

void MTConfig::before_load()
{
    comConf_.check2usecInterval = false;
    comConf_.enableChec2userInterval = false;
    traceFileName_.clear();
    guilevel_ = 0;
}

void MTConfig::deserialize(mko::io::IArchiveNode& node)
{
    ISerializableImpl::deserialize(node);
    comConf_.enableChec2userInterval = false;
}

void MTConfig::adapt_to_device(const mko::core::CoreDeviceInfo& device)
{
    adapt_to_capabilities(device.ram_on_crystal_size(), device.ram_on_board_size(),
                          static_cast<uint8_t>(device.available_freq()));
}

void MTConfig::adapt_to_capabilities(uint32_t ram_on_crystal_words, uint32_t ram_on_board_words, int freq_mask)
{
    // Whole kilowords, rounded down: 65536 words give 64, and 1000 words give 0. On-board memory
    // below 1024 words therefore counts as absent and moves the location to the crystal.
    comConf_.ramOnCrystalSize = int32_t(ram_on_crystal_words / 1024);
    comConf_.ramOnBoardSize = int32_t(ram_on_board_words / 1024);
    if (comConf_.ramLocation == Conf::RamOnBoard && comConf_.ramOnBoardSize == 0)
        comConf_.ramLocation = Conf::RamOnCrystal;
    comConf_.availableFreq = Conf::AvailableFreq(freq_mask & (Conf::AvailableFreq16MHz | Conf::AvailableFreq12MHz));
    // The full mask decides: a 24 MHz adapter keeps 24 MHz although availableFreq drops it.
    const auto offered = Conf::AvailableFreq(freq_mask);
    if (is_freq_offered(offered, comConf_.freq))
        return;
    // The first offered clock in this order replaces one the adapter lacks: with 48 MHz stored and
    // 12 and 24 MHz offered, the result is 12 MHz. If none of the four is offered, the stored
    // value stays.
    for (Conf::Freq freq : {Conf::Freq16MHz, Conf::Freq12MHz, Conf::Freq24MHz, Conf::Freq48MHz}) {
        if (is_freq_offered(offered, freq)) {
            comConf_.freq = freq;
            return;
        }
    }
}

const MTConfig& mt_config(const mko::core::DeviceConfig* p)
{
    MKO_CHECK(p != NULL);
    const auto* config = dynamic_cast<const MTConfig*>(p);
    MKO_CHECK(config != NULL);
    return *config;
}

MTConfig& mt_config_for_writing(mko::core::DeviceConfig* p)
{
    MKO_CHECK(p != NULL);
    p->set_modified();
    // The cast only removes the const that mt_config() adds; the object came in through a
    // non-const pointer.
    return const_cast<MTConfig&>(mt_config(p));
}

namespace {

// A new stored member needs both a Metafield here and an append_field() call in the constructor.
// The strings are the names used for storage, so changing one stops existing files from filling
// that field.
class MTConfig_metaobject : public mko::io::IMetaobjectImpl<MTConfig> {
    mko::io::Metafield<MTConfig, mt::AddrMaskModel> addrMask_{&MTConfig::addrMask_, "addrMask_"};
    mko::io::Metafield<MTConfig, mt::StackSizes> stackSizes_{&MTConfig::stackSizes_, "stackSizes_"};
    mko::io::Metafield<MTConfig, ComConf> comConf_{&MTConfig::comConf_, "comConf_"};
    mko::io::Metafield<MTConfig, std::string> traceFileName_{&MTConfig::traceFileName_, "traceFileName_"};
    mko::io::Metafield<MTConfig, trace::TraceCtrlPref> traceCtrlPref_{&MTConfig::traceCtrlPref_, "traceCtrlPref_"};
    mko::io::Metafield<MTConfig, int32_t> guilevel_{&MTConfig::guilevel_, "guilevel_"};

public:
    MTConfig_metaobject()
    {
        set_tag("MTConfig");
        append_field(addrMask_);
        append_field(stackSizes_);
        append_field(comConf_);
        append_field(traceFileName_);
        append_field(traceCtrlPref_);
        append_field(guilevel_);
    }
};

MTConfig_metaobject& the_metaobject()
{
    // Built on the first call, whether that comes from the registrar or from instance(), and
    // shared from then on.
    static MTConfig_metaobject metaobject;
    return metaobject;
}

} // namespace

// The argument only selects this overload by its type and is not read.
mko::io::IMetaobject* instance(const MTConfig*)
{
    return &the_metaobject();
}

void MTConfig_metaobject_registrar()
{
    the_metaobject();
}

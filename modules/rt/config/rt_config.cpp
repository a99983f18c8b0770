/*
 * Builds, reads and copies the whole configuration of a remote terminal and describes it to the
 * archive. RTConfig holds the subaddress table and the address part by value, but owns the options
 * and the communication configuration through pointers. The constructor and deserialize() both end
 * with these two pointers set, and the other methods use them without a check. Data copied
 * directly into the parts bypasses the controllers, so such copies end with force_resync().
 */
#include "modules/rt/config/rt_config.h"

#include "framework/core/core_device.h"

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::ISerializable;
using mko::io::Metafield;

namespace {
constexpr int kWordsPerK = 1024;
constexpr int kUsbBus = 2;
// Of the clocks an adapter offers, a terminal uses 16 and 12 MHz only.
constexpr int kTerminalClocks = Conf::AvailableFreq16MHz | Conf::AvailableFreq12MHz;
} // namespace

// ---- parts -----------------------------------------------------------------------------

RTConf::RTConf() : RTConfDataController(&Data) {}

void RTConf::before_load()
{
    Data.before_load();
}

// The base controller is constructed before data_, so its constructor may keep this address but
// must not read through it.
AllConf::AllConf() : AllConfDataController(&data_) {}

void AllConf::copy_mode_codes(const AllConf& other)
{
    data_.copy_mode_codes(other.data_);
    // The copy went past the controller's setters, so the views are told afterwards; an earlier
    // call would let them read the old flags.
    force_resync();
}

// ---- the configuration -----------------------------------------------------------------

RTConfig::RTConfig(uint16_t mode_flags)
{
    mode = mode_flags;
    init_id();
    // This call creates both owned parts, so a constructed configuration has no null part.
    RTConfig::before_load();
}

RTConfig::~RTConfig()
{
    delete RTConf_;
    delete ComConf_;
}

// Parts that exist are kept, not replaced, so pointers to them stay valid; the contents of RTConf_
// are not cleared here.
void RTConfig::before_load()
{
    guilevel = 0;
    if (!RTConf_)
        RTConf_ = new RTConf();
    if (!ComConf_)
        ComConf_ = new ComConf();
    // Stands after the creation because it dereferences the pointer, and applies to a kept part as
    // well as a new one.
    ComConf_->check2usecInterval = false;
}

void RTConfig::deserialize(mko::io::IArchiveNode& node)
{
    // The read works on the pointer fields themselves and may leave one null, hence the checks
    // that follow.
    ISerializableImpl::deserialize(node);
    PAConf_.check_read_values(); // also when the file has no table
    if (!RTConf_)
        RTConf_ = new RTConf();
    if (!ComConf_) {
        ComConf_ = new ComConf();
        ComConf_->check2usecInterval = false;
    }
}

void RTConfig::adapt_to_device(const mko::core::CoreDeviceInfo& device)
{
    // The mask drops other clock bits; an adapter with neither of the two clocks gives 0.
    ComConf_->availableFreq = static_cast<Conf::AvailableFreq>(device.available_freq() & kTerminalClocks);
    // The size is rounded down to whole K: 65536 words give 64, 1536 give 1.
    ComConf_->ramOnCrystalSize = int32_t(device.ram_on_crystal_size() / kWordsPerK);
    ComConf_->ramOnBoardSize = int32_t(device.ram_on_board_size() / kWordsPerK);
    ComConf_->controlPower = device.bus_type() == kUsbBus;
}

// Copies what the pointers point to, not the pointers, so each configuration goes on owning its
// own parts. Both sides must have both parts.
void RTConfig::copy_content_from(const RTConfig& other)
{
    PAConf_.copy_from(other.PAConf_);
    AllConf_.data_ = other.AllConf_.data_;
    RTConf_->Data = other.RTConf_->Data;
    *ComConf_ = *other.ComConf_;
    traceFileName_ = other.traceFileName_;
    traceCtrlPref_.saveAll_ = other.traceCtrlPref_.saveAll_;
    traceCtrlPref_.showExtendedInfo_ = other.traceCtrlPref_.showExtendedInfo_;
    guilevel = other.guilevel;
    // The re-sync comes last, so that a view re-reading at once finds the complete new content.
    AllConf_.force_resync();
    RTConf_->force_resync();
}

// ---- metaobjects -----------------------------------------------------------------------

namespace {

class RTConf_metaobject : public IMetaobjectImpl<RTConf> {
    Metafield<RTConf, RTConfData> data_{&RTConf::Data, "Data"};

public:
    RTConf_metaobject()
    {
        set_tag("RTConf");
        append_field(data_);
    }
};

class AllConf_metaobject : public IMetaobjectImpl<AllConf> {
    Metafield<AllConf, AllConfData> data_{&AllConf::data_, "data_"};

public:
    AllConf_metaobject()
    {
        set_tag("AllConf");
        append_field(data_);
    }
};

class RTConfig_metaobject : public IMetaobjectImpl<RTConfig> {
    using C = RTConfig;
    Metafield<C, PAConfig> PAConf_{&C::PAConf_, "PAConf_"};
    Metafield<C, AllConf> AllConf_{&C::AllConf_, "AllConf_"};
    // Being pointer fields, these two can come back null from a file, unlike the parts held by
    // value.
    Metafield<C, RTConf*> RTConf_{&C::RTConf_, "RTConf_"};
    Metafield<C, ComConf*> ComConf_{&C::ComConf_, "ComConf_"};
    Metafield<C, std::string> traceFileName_{&C::traceFileName_, "traceFileName_"};
    Metafield<C, trace::TraceCtrlPref> traceCtrlPref_{&C::traceCtrlPref_, "traceCtrlPref_"};
    Metafield<C, int> guilevel_{&C::guilevel, "guilevel"};

public:
    RTConfig_metaobject()
    {
        set_tag("RTConfig");
        for (mko::io::IField* field : std::initializer_list<mko::io::IField*>{
                 &PAConf_, &AllConf_, &RTConf_, &ComConf_, &traceFileName_, &traceCtrlPref_, &guilevel_})
            append_field(*field);
    }

protected:
    // The constructor fills in both parts, so an object made here is complete before anything is
    // read into it.
    ISerializable* new_object() const override { return new RTConfig(RTConfig::kModeFlags); }
};

} // namespace

IMetaobject* instance(const RTConf*)
{
    static RTConf_metaobject metaobject;
    return &metaobject;
}

IMetaobject* instance(const AllConf*)
{
    static AllConf_metaobject metaobject;
    return &metaobject;
}

IMetaobject* instance(const RTConfig*)
{
    static RTConfig_metaobject metaobject;
    return &metaobject;
}

void RTConfig_metaobject_registrar()
{
    instance(static_cast<const RTConfig*>(nullptr));
}

void RTConf_AllConf_metaobjects_registrar()
{
    instance(static_cast<const RTConf*>(nullptr));
    instance(static_cast<const AllConf*>(nullptr));
}

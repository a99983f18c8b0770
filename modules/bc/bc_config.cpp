/*
 * Keeps the bus-controller configuration: the message frame, adapter settings, loop behaviour and
 * operational options. The list functions hold one rule, that a message's index equals its
 * position in the frame, and every insertion, removal or load renumbers to restore it. The
 * metaobjects describe how each part is stored, with BcConfig's naming the other parts as its
 * fields. Loading ends by telling the attached controller to resynchronise.
 */
#include "modules/bc/bc_config.h"

#include "framework/io/exceptions.h"
#include "modules/bc/bc_controllers.h"

#include <algorithm>

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::ISerializable;
using mko::io::Metafield;

// ---- frame list ------------------------------------------------------------------------

void frame_renumber(int first_index, BcMessageList::iterator from, BcMessageList::iterator to)
{
    // Numbers the half-open range [from, to); an empty range changes nothing.
    for (auto it = from; it != to; ++it)
        it->index = first_index++;
}

// Inserts before position and returns the new message. Inserting at index 2 of a frame numbered 0
// to 4 gives the new message 2, and the old 2, 3 and 4 become 3, 4 and 5. Messages ahead of the
// position are not touched, so their numbering must already be right.
BcMessageList::iterator frame_insert_message(BcMessageList& list, BcMessageList::iterator position,
                                             bc::AceMsg&& message)
{
    // The starting number is worked out before the insertion, while position is sure to be valid
    // and the last message is still the old one.
    int first_index = 0;
    if (list.empty())
        first_index = 0;
    else if (position == list.end())
        first_index = std::prev(list.end())->index + 1;
    else
        first_index = position->index;
    const auto inserted = list.insert(position, std::move(message));
    frame_renumber(first_index, inserted, list.end());
    return inserted;
}

// Position must refer to a message, not to the end. Erasing index 1 of 0 to 3 leaves 0, then
// renumbers the old 2 and 3 as 1 and 2. The result is the message after the erased one, or the
// end.
BcMessageList::iterator frame_erase_message(BcMessageList& list, BcMessageList::iterator position)
{
    // Read before the erase, which destroys the message.
    const int first_index = position->index;
    const auto next = list.erase(position);
    frame_renumber(first_index, next, list.end());
    return next;
}

// ---- classes ---------------------------------------------------------------------------

void BcFrame::before_load()
{
    TYPE = "BC";
    messages.clear();
}

void BcFrame::deserialize(mko::io::IArchiveNode& node)
{
    ISerializableImpl::deserialize(node);
    // AceMsg::deserialize leaves each index at 0, so without this step the whole frame would be
    // numbered 0.
    frame_renumber(0, messages.begin(), messages.end());
}

void BcBehaviourSettings::before_load()
{
    // A count of 1 makes Ace::isRepeated false, so the frame is loaded to run once; any other
    // count, 0 included, loads it for repetition.
    repeatePassCount = 1;
    period = 10000;
}

void BcBehaviourSettings::deserialize(mko::io::IArchiveNode& node)
{
    ISerializableImpl::deserialize(node);
    // The adapter's period register has 16 bits, and a period of 0 is none: a file that
    // names another period would run with one it does not name.
    mko::io::require_in_range(node, "period", period, kMinPeriod, kMaxPeriod);
}

quint16 clamped_period(quint32 period)
{
    // Clamps while the value still has 32 bits. Narrowing first would wrap it: 65537 would turn
    // into 1 instead of the upper limit.
    return quint16(std::clamp<quint32>(period, BcBehaviourSettings::kMinPeriod, BcBehaviourSettings::kMaxPeriod));
}

void BcOperationalSettings::before_load()
{
    storeWholeTrace = true;
    extendedTraceInfo = false;
    exportConfigIncludeFrame = true;
    guilevel = 0;
    estimateWithRetry = false;
    traceFileName.clear();
}

// An id passed in replaces the one init_id prepared; with a null config_id the prepared one stays.
// The id is copied, so the caller's object is not kept.
BcConfig::BcConfig(mko::DevConfigID* config_id, quint16 mode_flags)
{
    mode = mode_flags;
    init_id();
    if (config_id)
        id = *config_id;
}

void BcConfig::set_controller(BcConfigController* controller)
{
    // Only the pointer is stored, and it may be null; deserialize then skips the resync.
    controller_ = controller;
}

BcConfigController* BcConfig::controller() const
{
    return controller_;
}

void BcConfig::deserialize(mko::io::IArchiveNode& node)
{
    // The stored values are read first, so the controller resynchronises with the new
    // configuration. If reading throws, the resync is not reached.
    DeviceConfig::deserialize(node);
    if (controller_)
        controller_->force_resync();
}

// ---- metaobjects -----------------------------------------------------------------------

namespace {

// Frames and configurations are members, never created by tag.
template <class T>
class MemberOnlyMetaobject : public IMetaobjectImpl<T> {
protected:
    ISerializable* new_object() const override { return nullptr; }
};

class BcFrame_metaobject : public MemberOnlyMetaobject<BcFrame> {
    Metafield<BcFrame, std::string> type_{&BcFrame::TYPE, "TYPE", nullptr, true};
    Metafield<BcFrame, BcMessageList> messages_{&BcFrame::messages, "messages"};

public:
    BcFrame_metaobject()
    {
        set_tag("FRAME");
        append_field(type_);
        append_field(messages_);
    }
};

// The eleven bool fields become bits of registers 1 and 8 when Ace::open programs the adapter, and
// maxFrameSize picks the size code in register 7.
class BcSettings_metaobject : public IMetaobjectImpl<BcSettings> {
    using S = BcSettings;
    Metafield<S, S::FrameSize> maxFrameSize_{&S::maxFrameSize, "maxFrameSize"};
    Metafield<S, bool> messageStopOnError_{&S::messageStopOnError, "messageStopOnError"};
    Metafield<S, bool> frameStopOnError_{&S::frameStopOnError, "frameStopOnError"};
    Metafield<S, bool> messageStopOnStatus_{&S::messageStopOnStatus, "messageStopOnStatus"};
    Metafield<S, bool> frameStopOnStatus_{&S::frameStopOnStatus, "frameStopOnStatus"};
    Metafield<S, bool> retryEnable_{&S::retryEnable, "retryEnable"};
    Metafield<S, bool> doubleRetry_{&S::doubleRetry, "doubleRetry"};
    Metafield<S, bool> retry1AltBus_{&S::retry1AltBus, "retry1AltBus"};
    Metafield<S, bool> retry2AltBus_{&S::retry2AltBus, "retry2AltBus"};
    Metafield<S, bool> retryOnStatus_{&S::retryOnStatus, "retryOnStatus"};
    Metafield<S, bool> validNoDataOnError_{&S::validNoDataOnError, "validNoDataOnError"};
    Metafield<S, bool> validNoDataOnBusy_{&S::validNoDataOnBusy, "validNoDataOnBusy"};
    Metafield<S, S::ModeCodeSa> newModeCodeSa_{&S::newModeCodeSa, "newModeCodeSa"};

public:
    BcSettings_metaobject()
    {
        set_tag("BcSettings");
        // The list type is spelled out because the fields are different Metafield types, from
        // which a bare braced list could not deduce a common pointer type.
        for (mko::io::IField* field :
             std::initializer_list<mko::io::IField*>{&maxFrameSize_, &messageStopOnError_, &frameStopOnError_,
                                                     &messageStopOnStatus_, &frameStopOnStatus_, &retryEnable_,
                                                     &doubleRetry_, &retry1AltBus_, &retry2AltBus_, &retryOnStatus_,
                                                     &validNoDataOnError_, &validNoDataOnBusy_, &newModeCodeSa_})
            append_field(*field);
    }
};

class BcBehaviourSettings_metaobject : public IMetaobjectImpl<BcBehaviourSettings> {
    using S = BcBehaviourSettings;
    Metafield<S, quint32> repeatePassCount_{&S::repeatePassCount, "repeatePassCount"};
    Metafield<S, quint32> period_{&S::period, "period"};

public:
    BcBehaviourSettings_metaobject()
    {
        set_tag("BcLoopSettings");
        append_field(repeatePassCount_);
        append_field(period_);
    }
};

class BcOperationalSettings_metaobject : public IMetaobjectImpl<BcOperationalSettings> {
    using S = BcOperationalSettings;
    Metafield<S, bool> storeWholeTrace_{&S::storeWholeTrace, "storeWholeTrace"};
    Metafield<S, bool> extendedTraceInfo_{&S::extendedTraceInfo, "extendedTraceInfo"};
    Metafield<S, bool> exportConfigIncludeFrame_{&S::exportConfigIncludeFrame, "exportConfigIncludeFrame"};
    Metafield<S, int> guilevel_{&S::guilevel, "guilevel"};
    Metafield<S, bool> estimateWithRetry_{&S::estimateWithRetry, "estimateWithRetry"};
    Metafield<S, std::string> traceFileName_{&S::traceFileName, "traceFileName"};

public:
    BcOperationalSettings_metaobject()
    {
        set_tag("BcOperationalSettings");
        append_field(storeWholeTrace_);
        append_field(extendedTraceInfo_);
        append_field(exportConfigIncludeFrame_);
        append_field(guilevel_);
        append_field(estimateWithRetry_);
        append_field(traceFileName_);
    }
};

// The parts of a configuration are nested fields, each described by its own metaobject. A part
// added to BcConfig needs a Metafield here and an append_field call below to be stored.
class BcConfig_metaobject : public MemberOnlyMetaobject<BcConfig> {
    Metafield<BcConfig, BcFrame> frame_{&BcConfig::frame, "frame"};
    Metafield<BcConfig, ComConf> commonconf_{&BcConfig::commonconf, "commonconf"};
    Metafield<BcConfig, BcSettings> settings_{&BcConfig::settings, "settings"};
    Metafield<BcConfig, BcBehaviourSettings> behaviour_{&BcConfig::behaviour, "behaviour"};
    Metafield<BcConfig, BcOperationalSettings> operational_{&BcConfig::operational, "operational"};

public:
    BcConfig_metaobject()
    {
        set_tag("BcConfig");
        append_field(frame_);
        append_field(commonconf_);
        append_field(settings_);
        append_field(behaviour_);
        append_field(operational_);
    }
};

template <class M>
M& the()
{
    // One object per metaobject type, built on the first call. A caller that runs before the
    // registration below therefore still gets a finished object, and later calls return the same
    // one.
    static M metaobject;
    return metaobject;
}

// Built before main, in this order.
[[maybe_unused]] const bool registered = (the<BcFrame_metaobject>(), the<BcSettings_metaobject>(),
                         the<BcBehaviourSettings_metaobject>(), the<BcOperationalSettings_metaobject>(),
                         the<BcConfig_metaobject>(), true);

} // namespace

// The pointer argument only selects the overload by type; its value is not used, so a null pointer
// serves.
IMetaobject* instance(const BcFrame*) { return &the<BcFrame_metaobject>(); }
IMetaobject* instance(const BcSettings*) { return &the<BcSettings_metaobject>(); }
IMetaobject* instance(const BcBehaviourSettings*) { return &the<BcBehaviourSettings_metaobject>(); }
IMetaobject* instance(const BcOperationalSettings*) { return &the<BcOperationalSettings_metaobject>(); }
IMetaobject* instance(const BcConfig*) { return &the<BcConfig_metaobject>(); }

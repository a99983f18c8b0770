#pragma once
// The configuration of a device in the bus-controller role: the frame of messages and the
// settings of the adapter, of a run and of the window, with their XML form.

#include "framework/core/model/com_conf.h"
#include "framework/core/model/device_config.h"
#include "framework/io/metadata.h"
#include "modules/bc/ace_msg.h"

#include <QPointer>

#include <list>
#include <string>

class BcConfigController;

// Node-based: positions (cursors) stay valid across inserts and other erasures.
using BcMessageList = std::list<bc::AceMsg>;

// Inserts the message (its words move along) before position; renumbers from it to the end.
BcMessageList::iterator frame_insert_message(BcMessageList& list, BcMessageList::iterator position,
                                             bc::AceMsg&& message);
// Frees the message and its words; renumbers what follows. Returns the following position.
BcMessageList::iterator frame_erase_message(BcMessageList& list, BcMessageList::iterator position);
void frame_renumber(int first_index, BcMessageList::iterator from, BcMessageList::iterator to);

class BcFrame : public mko::io::ISerializableImpl<BcFrame, mko::io::ISerializableImplBase> {
public:
    BcFrame() { before_load(); }
    void before_load() override;
    // Numbers the read messages from 0.
    void deserialize(mko::io::IArchiveNode& node) override;

    std::string TYPE;
    BcMessageList messages;
};

class BcSettings : public mko::io::ISerializableImpl<BcSettings, mko::io::ISerializableImplBase> {
public:
    enum FrameSize { FrameSize_64_msg = 64, FrameSize_128_msg = 128, FrameSize_256_msg = 256, FrameSize_512_msg = 512 };
    enum ModeCodeSa { SA_00 = 0, SA_31 = 31 };

    BcSettings() { before_load(); }
    void before_load() override { *this = BcSettings(Defaults{}); }

    FrameSize maxFrameSize = FrameSize_64_msg;
    bool messageStopOnError = false;
    bool frameStopOnError = false;
    bool messageStopOnStatus = false;
    bool frameStopOnStatus = false;
    bool retryEnable = false;
    bool doubleRetry = false;
    bool retry1AltBus = false;
    bool retry2AltBus = false;
    bool retryOnStatus = false;
    bool validNoDataOnError = true;
    bool validNoDataOnBusy = true;
    ModeCodeSa newModeCodeSa = SA_31;

private:
    struct Defaults {};
    explicit BcSettings(Defaults) {}
};

MKO_ENUM_NAMES(BcSettings::FrameSize, {64, "FrameSize_64_msg"}, {128, "FrameSize_128_msg"},
               {256, "FrameSize_256_msg"}, {512, "FrameSize_512_msg"});
MKO_ENUM_NAMES(BcSettings::ModeCodeSa, {0, "SA_00"}, {31, "SA_31"});

// XML tag "BcLoopSettings".
class BcBehaviourSettings : public mko::io::ISerializableImpl<BcBehaviourSettings, mko::io::ISerializableImplBase> {
public:
    static constexpr quint32 kMinPeriod = 1;
    static constexpr quint32 kMaxPeriod = 65535;

    BcBehaviourSettings() { before_load(); }
    void before_load() override;
    // A period read beyond kMinPeriod..kMaxPeriod (the adapter's 16-bit register) is refused.
    void deserialize(mko::io::IArchiveNode& node) override;

    quint32 repeatePassCount = 1; // 1 once, 0 without end, n passes
    quint32 period = 10000;       // units of 100 us
};

// period clamped to 1..65535: what the adapter can be given.
quint16 clamped_period(quint32 period);

class BcOperationalSettings
    : public mko::io::ISerializableImpl<BcOperationalSettings, mko::io::ISerializableImplBase> {
public:
    BcOperationalSettings() { before_load(); }
    void before_load() override;

    bool storeWholeTrace = true;
    bool extendedTraceInfo = false;
    bool exportConfigIncludeFrame = true;
    int guilevel = 0;
    bool estimateWithRetry = false;
    std::string traceFileName;
};

class BcConfig : public mko::io::ISerializableImpl<BcConfig, mko::core::DeviceConfig> {
public:
    explicit BcConfig(mko::DevConfigID* id = nullptr, quint16 mode_flags = 1);

    // The controller that edits this configuration (null: none). After the configuration
    // has been read it asks that controller to resync its widgets. Not persisted.
    void set_controller(BcConfigController* controller);
    BcConfigController* controller() const;
    void deserialize(mko::io::IArchiveNode& node) override;

    BcFrame frame;
    ComConf commonconf;
    BcSettings settings;
    BcBehaviourSettings behaviour;
    BcOperationalSettings operational;

private:
    // Guarded: a controller that goes away without unbinding leaves null, not a dangling pointer.
    QPointer<BcConfigController> controller_;
};

mko::io::IMetaobject* instance(const BcFrame*);
mko::io::IMetaobject* instance(const BcSettings*);
mko::io::IMetaobject* instance(const BcBehaviourSettings*);
mko::io::IMetaobject* instance(const BcOperationalSettings*);
mko::io::IMetaobject* instance(const BcConfig*);

#pragma once
// The configuration of one adapter working as a remote terminal: the subaddress table, the
// address with status-word flags and mode commands, the terminal options, the
// communication configuration, the trace preferences and the window's detail level.

#include "framework/core/model/com_conf.h"
#include "framework/core/model/device_config.h"
#include "framework/core/model/rt_device_control_ex.h"
#include "framework/io/metadata.h"
#include "modules/rt/config/conf_controllers.h"
#include "modules/rt/config/pa_config.h"
#include "shared/trace/trace_ctrl_pref.h"

#include <cstdint>
#include <string>

namespace mko::core {
class CoreDeviceInfo;
}

// The terminal options, edited through the controller it is.
class RTConf : public RTConfDataController, public mko::io::ISerializableImpl<RTConf, mko::io::ISerializableImplBase> {
    Q_OBJECT

public:
    RTConf();
    // Clears Data.
    void before_load() override;

    RTConfData Data;

signals:
    // The terminal address was set anew (the running terminal follows it).
    void rtAddrChanged(int address);
};

// The address, status-word flags and mode commands, edited through the controller it is.
class AllConf : public AllConfDataController,
                public mko::io::ISerializableImpl<AllConf, mko::io::ISerializableImplBase> {
    Q_OBJECT

public:
    AllConf();
    // Nothing: `data_` is cleared by its own reset when it is read.
    void before_load() override {}
    // Takes the legality flags and data words of `other` (no signal; views re-sync).
    void copy_mode_codes(const AllConf& other);

    AllConfData data_;
};

class RTConfig : public mko::io::ISerializableImpl<RTConfig, mko::core::DeviceConfig>,
                 public mko::core::RTDeviceControlEx {
public:
    static constexpr uint16_t kModeFlags = 2;

    explicit RTConfig(uint16_t mode_flags = kModeFlags);
    ~RTConfig() override;
    RTConfig(const RTConfig&) = delete;
    RTConfig& operator=(const RTConfig&) = delete;

    // guilevel 0; the terminal options and the communication configuration are made when
    // missing; the 2-us interval check off. Everything else stays.
    void before_load() override;
    // Reads, then makes again with defaults a part that the file named "NULL": every user
    // of the configuration relies on both parts.
    void deserialize(mko::io::IArchiveNode& node) override;

    // Takes the adapter's clocks (16 and 12 MHz only), memory sizes in K words and whether
    // its power can be switched (a USB adapter) into the communication configuration.
    void adapt_to_device(const mko::core::CoreDeviceInfo& device);

    // The terminal address of AllConf_.
    int rt_address() override { return AllConf_.rtAddrv(); }

    // Takes the whole content of `other` (not its identity, name or times); the
    // controllers then ask their views to re-read everything.
    void copy_content_from(const RTConfig& other);

    PAConfig PAConf_;
    AllConf AllConf_;
    RTConf* RTConf_ = nullptr;
    ComConf* ComConf_ = nullptr;
    std::string traceFileName_; // Windows-1251
    trace::TraceCtrlPref traceCtrlPref_;
    int guilevel = 0; // 0 brief, 1 detailed
};

mko::io::IMetaobject* instance(const RTConf*);
mko::io::IMetaobject* instance(const AllConf*);
mko::io::IMetaobject* instance(const RTConfig*);

// Start-up registrars, called in this order after PAConfig_metaobject_registrar():
void RTConfig_metaobject_registrar();
void RTConf_AllConf_metaobjects_registrar();

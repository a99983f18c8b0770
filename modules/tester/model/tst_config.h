#pragma once
// The configuration of a device in tester mode: the edited test frame and the results of the
// last run (with the frame that was run). Stored by the project and in configuration files
// inside the configuration envelope, as the element "TstConfig".

#include "framework/core/model/device_config.h"
#include "framework/core/model/mode_flags.h"
#include "framework/io/metadata.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/model/result_records.h"

class TstConfig : public mko::io::ISerializableImpl<TstConfig, mko::core::DeviceConfig> {
public:
    // Mode flags: the tester's.
    TstConfig();
    // Nothing to reset: a missing field keeps what the configuration held.
    void before_load() override {}
    // Reads into a temporary and takes frame and results only when both are sound; otherwise
    // throws std::runtime_error with the reason and the configuration is unchanged. Frame links
    // of the results stay null until ResSer::bindToFrame.
    void deserialize(mko::io::IArchiveNode& node) override;

    Tester::SFrame frame;
    Tester::ResSer results;
};

mko::io::IMetaobject* instance(const TstConfig*);

// Builds the "TstConfig" metaobject; called from the program's start-up list.
void TstConfig_metaobject_registrar();

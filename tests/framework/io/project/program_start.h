#pragma once
// A project file taken through the program's own path: opened as start-up opens it, its
// records bound and saved by the device manager, every stored configuration loaded, and
// closed (which saves again).

#include "framework/core/model/device_config.h"
#include "framework/io/metadata.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

// A module configuration with a sequence of bus words and a name, as the modules have.
class ProbeConfig : public mko::io::ISerializableImpl<ProbeConfig, mko::core::DeviceConfig> {
public:
    ProbeConfig()
    {
        mode = 1;
        init_id();
    }
    int frames = 0;
    std::vector<uint16_t> words;
    std::string label;
};
mko::io::IMetaobject* instance(const ProbeConfig*);

// The open's code when the open threw: the program reports the text and ends, saving nothing.
constexpr int kOpenThrew = -2;

struct StartResult {
    int opened = -1;          // the open's code, or kOpenThrew
    std::string open_error;   // what the open threw
    bool bound = false;       // the device manager bound the records and saved
    int configurations = 0;   // stored configurations listed
    int refused_loads = 0;    // stored configurations whose loading threw
};

// Opens `file` as the program does at start-up and closes it again.
StartResult start_project(const QString& file);

} // namespace fixture

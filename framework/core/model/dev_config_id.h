#pragma once
// The identity of a stored configuration in the project, and its description.

#include "framework/core/model/mode_flags.h"
#include "framework/io/metadata.h"

#include <cstdint>
#include <string>

namespace mko {

class DevConfigID : public io::ISerializableImpl<DevConfigID, io::ISerializableImplBase> {
public:
    DevConfigID() = default;
    DevConfigID(std::string mode, std::string devId, int32_t confno)
        : mode(std::move(mode)), devId(std::move(devId)), confno(confno) {}

    // "cfg." + mode + "." + devId + "." + confno: the key of the stored configuration.
    std::string key() const;

    std::string mode;   // mode_flags_to_text of the configuration's mode, "КШ" for example
    std::string devId;  // text form of the device identity
    int32_t confno = -1; // -1: not stored yet
};

io::IMetaobject* instance(const DevConfigID*);

class DevConfigDesc : public io::ISerializableImpl<DevConfigDesc, io::ISerializableImplBase> {
public:
    DevConfigID confId;
    std::string devtype;
    std::string name;
    uint32_t lastSaved = 0; // seconds since 1970, low 32 bits
    int32_t rt = 0;         // remote-terminal address, 0 for other modes
};

io::IMetaobject* instance(const DevConfigDesc*);

// Builds both metaobjects at start-up.
void DevConfig_metaobjects_registrar();

} // namespace mko

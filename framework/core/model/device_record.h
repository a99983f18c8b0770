#pragma once
// A device of the project as the project file keeps it. The file never names the class
// that the program uses for its devices: that class registers its metaobject as a
// stand-in for this one, and the file creates its records by their XML tag.

#include "framework/io/metadata.h"

namespace mko::core {

class DeviceRecord : public mko::io::ISerializableImplBase {
public:
    mko::io::IMetaobject* metaobject() const override;

protected:
    DeviceRecord() = default;
};

mko::io::IMetaobject* instance(const DeviceRecord*);

// Builds the metaobject of device records at start-up, before any record class registers with it.
void DeviceRecord_metaobject_registrar();

} // namespace mko::core

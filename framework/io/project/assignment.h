#pragma once
// Which configurations belong to one device of the project. The records are carried:
// read with the project and kept in its file as they were.

#include "framework/core/model/core_device_id.h"
#include "framework/io/metadata.h"

#include <list>
#include <string>

namespace mko::io {

class Assignment : public ISerializableImpl<Assignment, ISerializableImplBase> {
public:
    // Members absent from a file keep their values.
    void before_load() override {}
    // The device identity's text form ("PCI#3#4", ...).
    std::string id() const override { return device_id.to_string(); }

    mko::core::CoreDeviceId device_id;
    std::string last_config_id;
    std::list<std::string> config_ids;
};

IMetaobject* instance(const Assignment*);

// Builds the "Assignment" metaobject at start-up.
void Assignment_metaobject_registrar();

} // namespace mko::io

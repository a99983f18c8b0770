/*
 * Ties the three members of an assignment record to their XML names in one shared metaobject,
 * built on the first instance() call, which the registrar makes.
 */
#include "framework/io/project/assignment.h"

namespace mko::io {

class Assignment_metaobject : public IMetaobjectImpl<Assignment> {
    Metafield<Assignment, mko::core::CoreDeviceId> device_id_{&Assignment::device_id, "deviceID"};
    Metafield<Assignment, std::string> last_config_id_{&Assignment::last_config_id, "lastConfigId"};
    Metafield<Assignment, std::list<std::string>> config_ids_{&Assignment::config_ids, "configIds"};

public:
    Assignment_metaobject()
    {
        set_tag("Assignment");
        // Append order is write order, so swapping these calls changes the layout of saved files.
        append_field(device_id_);
        append_field(last_config_id_);
        append_field(config_ids_);
    }
};

IMetaobject* instance(const Assignment*)
{
    static Assignment_metaobject metaobject;
    return &metaobject;
}

void Assignment_metaobject_registrar()
{
    instance(static_cast<const Assignment*>(nullptr));
}

} // namespace mko::io

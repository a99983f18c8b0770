/*
 * Maps the tag and the "stream" field to the private member through one shared metaobject, which
 * is built on the first instance() call.
 */
#include "framework/io/persistent_envelope.h"

#include "framework/io/metadata.h"

namespace mko::io {

class Persistent_envelope_metaobject : public IMetaobjectImpl<Persistent_envelope> {
    Metafield<Persistent_envelope, std::string> stream_{&Persistent_envelope::stream_, "stream"};

public:
    Persistent_envelope_metaobject()
    {
        set_tag("class-serialized-with-boost");
        append_field(stream_);
    }
};

IMetaobject* instance(const Persistent_envelope*)
{
    static Persistent_envelope_metaobject metaobject;
    return &metaobject;
}

void Persistent_envelope_metaobject_registrar()
{
    // The null pointer is there to select the overload; instance() does not read it.
    instance(static_cast<const Persistent_envelope*>(nullptr));
}

} // namespace mko::io

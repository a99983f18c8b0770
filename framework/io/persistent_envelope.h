#pragma once
// A record that wraps one opaque text under the tag "class-serialized-with-boost".
// Kept so that such records in older files have a class; nothing writes new ones.

#include "framework/io/serializable.h"

#include <string>

namespace mko::io {

class Persistent_envelope : public ISerializableImpl<Persistent_envelope, ISerializableImplBase> {
public:
    void before_load() override { stream_.clear(); }
    std::string id() const override { return identity_; }

    const std::string& stream() const { return stream_; }

private:
    friend class Persistent_envelope_metaobject;
    std::string identity_;
    std::string stream_;
};

IMetaobject* instance(const Persistent_envelope*);

// Builds the metaobject at start-up.
void Persistent_envelope_metaobject_registrar();

} // namespace mko::io

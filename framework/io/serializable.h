#pragma once
// The persistence contract: every saved object exposes ISerializable, and its class is
// described by one metaobject (metaobject.h) that archives walk field by field.

#include "framework/core/base/check.h"

#include <string>

namespace mko::io {

class IMetaobject;
class ISerializable;

// The place in an archive that one object is written to or read from.
class IArchiveNode {
public:
    virtual ~IArchiveNode() = default;
    virtual void write(ISerializable& object, IMetaobject& metaobject) = 0;
    virtual void read(ISerializable& object, IMetaobject& metaobject) = 0;
    // The text of the object's field `name` as the file wrote it (a number written "-1"
    // reads as 4294967295 into an unsigned field): what a refusal quotes. Empty where the
    // node holds no such text.
    virtual std::string text_of(const std::string& name) const
    {
        (void)name;
        return std::string();
    }
};

// Throws number_out_of_range naming `element` unless min <= value <= max, quoting the text
// the node holds for it (the value itself where it holds none).
void require_in_range(const IArchiveNode& node, const std::string& element, long long value, long long min,
                      long long max);

class ISerializable {
public:
    virtual ~ISerializable() = default;
    // The class's description; null when the object has none.
    virtual IMetaobject* metaobject() const = 0;
    // Puts the object into its default state; readers call it right before reading the
    // fields, so whatever a file lacks keeps the value set here.
    virtual void before_load() = 0;
    virtual void serialize(IArchiveNode& node) = 0;
    virtual void deserialize(IArchiveNode& node) = 0;
    // Identity text; archives that write identities put it into the attribute "id".
    virtual std::string id() const { return std::string(); }
};

// Default serialisation: through the class's metaobject.
class ISerializableImplBase : public ISerializable {
public:
    void before_load() override {}
    void serialize(IArchiveNode& node) override
    {
        IMetaobject* meta = metaobject();
        MKO_CHECK(meta != NULL);
        node.write(*this, *meta);
    }
    void deserialize(IArchiveNode& node) override
    {
        IMetaobject* meta = metaobject();
        MKO_CHECK(meta != NULL);
        node.read(*this, *meta);
    }

protected:
    ISerializableImplBase() = default;
    ISerializableImplBase(const ISerializableImplBase&) {}
    ISerializableImplBase& operator=(const ISerializableImplBase&) { return *this; }
};

// A persistent class T derives from ISerializableImpl<T, Base>; Base is
// ISerializableImplBase, T's persistent base class, or a configuration base.
// The metaobject of T is reached through the accessor `instance(const T*)` that T's unit
// defines next to T (found by argument-dependent lookup).
template <class T, class Base>
class ISerializableImpl : public Base {
public:
    using Base::Base;
    IMetaobject* metaobject() const override { return instance(static_cast<const T*>(nullptr)); }
};

// Reaches ISerializable once, as a virtual base, whatever class derives from it; every
// operation does nothing until a derived class says otherwise.
class ISerializableImplNull : public virtual ISerializable {
public:
    IMetaobject* metaobject() const override { return nullptr; }
    void before_load() override {}
    void serialize(IArchiveNode&) override {}
    void deserialize(IArchiveNode&) override {}
    std::string id() const override { return std::string(); }
};

} // namespace mko::io

#pragma once
// Building blocks of the metaobject of a persistent class T. The pattern in every unit:
//
//   class Foo_metaobject : public mko::io::IMetaobjectImpl<Foo> {
//       mko::io::Metafield<Foo, int> left_{&Foo::left_, "Left"};
//       mko::io::Metafield<Foo, unsigned short> cmd_{&Foo::cmd_, "cmd", "%04X"};
//   public:
//       Foo_metaobject() { set_tag("Foo"); append_field(left_); append_field(cmd_); }
//   };
//   mko::io::IMetaobject* instance(const Foo*) { static Foo_metaobject m; return &m; }
//
// A derived class calls inherit_fields() of its base's metaobject before appending its own
// fields, and, when it may stand in for the base in files, register_as_replacement_of()
// as the last step of its constructor.

#include "framework/core/base/check.h"
#include "framework/io/exceptions.h"
#include "framework/io/metaobject_interface.h"
#include "framework/io/serializable.h"
#include "framework/io/types.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace mko::io {

// What every metaobject shares, whatever its class.
class MetaobjectBase : public IMetaobject {
public:
    iterator fields_begin() const override { return fields_.begin(); }
    iterator fields_end() const override { return fields_.end(); }
    IField* find_field(const std::string& name) const override;
    void clear(ISerializable& object) const override;
    std::string tag() const override { return tag_; }
    void clear_skip_marks() override;
    void add_replacement(IMetaobject* replacement) override;
    IMetaobject* resolve(const std::string& tag, bool must_find) override;
    bool has_replacements() const override { return replacements_ != nullptr; }
    bool is_abstract() const override { return false; }
    bool is_derived() const override { return false; }

    // The classes that may stand in for this one, in the order they registered; null when none.
    const std::vector<IMetaobject*>* replacements() const { return replacements_.get(); }

protected:
    MetaobjectBase() = default;
    MetaobjectBase(const MetaobjectBase&) = delete;
    MetaobjectBase& operator=(const MetaobjectBase&) = delete;

    void set_tag(const std::string& tag) { tag_ = tag; }
    void append_field(IField& field) { fields_.push_back(&field); }
    // Base fields come first: call before appending the class's own fields.
    void inherit_fields(const IMetaobject& base);
    void register_as_replacement_of(IMetaobject& base) { base.add_replacement(this); }

private:
    std::unique_ptr<std::vector<IMetaobject*>> replacements_; // not owned; null until the first
    FieldList fields_;                                        // not owned
    std::string tag_;
};

template <class T>
class IMetaobjectImpl : public MetaobjectBase {
public:
    ISerializable* create() const override
    {
        ISerializable* object = is_abstract() ? nullptr : new_object();
        if (!object)
            throw not_sup();
        return object;
    }

protected:
    virtual ISerializable* new_object() const
    {
        if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
            return nullptr;
        else
            return new T();
    }
};

class Field : public IField {
public:
    std::string name() const override { return name_; }
    IType* type() const override { return type_; }
    int kind() const override { return type_->kind(); }
    bool skipped() const override { return skipped_; }
    void set_skipped(bool skipped) override { skipped_ = skipped; }

protected:
    Field(IType* type, const char* name) : type_(type), name_(name) {}
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

private:
    IType* type_;
    std::string name_;
    bool skipped_ = false;
};

// One field of class T: the member F of T with its XML name, an optional text format
// ("%04X", a bool word pair "ON OFF") and whether it is written as an attribute.
// The member is held as a pointer to member: offsetof is not defined for classes with
// virtual bases, which configurations have.
template <class T, class F>
class Metafield : public Field {
public:
    Metafield(F T::*member, const char* name, const char* format = nullptr, bool as_attribute = false)
        : Field(&type_, name), member_(member)
    {
        type_.init(format, as_attribute);
    }

    void* address(ISerializable& object) const override
    {
        T* struc = dynamic_cast<T*>(&object);
        MKO_CHECK(struc != NULL);
        return &(struc->*member_);
    }

private:
    F T::*member_;
    CustomTypeOf<F> type_;
};

} // namespace mko::io

#pragma once
// The description of a persistent class: its fields in write order, its XML tag and the
// classes that may stand in for it when a file names them.

#include <string>
#include <vector>

namespace mko::io {

class ISerializable;
class IType;

class IField {
public:
    virtual ~IField() = default;
    // XML name: a child element or an attribute of the object's element.
    virtual std::string name() const = 0;
    virtual IType* type() const = 0;
    // The member inside `object`; the object must be of the field's class.
    virtual void* address(ISerializable& object) const = 0;
    virtual int kind() const = 0;
    // A skipped field is neither written nor read.
    virtual bool skipped() const = 0;
    virtual void set_skipped(bool skipped) = 0;
};

class IMetaobject {
public:
    using FieldList = std::vector<IField*>;
    using iterator = FieldList::const_iterator;

    virtual ~IMetaobject() = default;
    virtual iterator fields_begin() const = 0;
    virtual iterator fields_end() const = 0;
    // The first field of that name, or null.
    virtual IField* find_field(const std::string& name) const = 0;
    // Puts the object into its default state (its before_load()).
    virtual void clear(ISerializable& object) const = 0;
    // A new default object of the class; throws not_sup for an abstract class.
    virtual ISerializable* create() const = 0;
    virtual std::string tag() const = 0;
    virtual void clear_skip_marks() = 0;
    virtual void add_replacement(IMetaobject* replacement) = 0;
    // The class that a tag names among this class and its replacements (depth first);
    // null, or class_replacement_resolution_failed when `must_find`.
    virtual IMetaobject* resolve(const std::string& tag, bool must_find) = 0;
    virtual bool has_replacements() const = 0;
    virtual bool is_abstract() const = 0;
    virtual bool is_derived() const = 0;
};

} // namespace mko::io

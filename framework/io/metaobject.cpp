/*
 * Keeps the field list of a persistent class and finds the class that a tag read from a file
 * stands for. Replacements register with their base, and resolve() searches them depth first in
 * that order.
 */
#include "framework/io/metaobject.h"

namespace mko::io {

IField* MetaobjectBase::find_field(const std::string& name) const
{
    for (IField* field : fields_)
        if (field->name() == name)
            return field;
    return nullptr;
}

void MetaobjectBase::clear(ISerializable& object) const
{
    object.before_load();
}

void MetaobjectBase::clear_skip_marks()
{
    for (IField* field : fields_)
        field->set_skipped(false);
}

void MetaobjectBase::add_replacement(IMetaobject* replacement)
{
    if (!replacements_)
        replacements_ = std::make_unique<std::vector<IMetaobject*>>();
    replacements_->push_back(replacement);
}

// Base fields A, B before an own C give A, B, C. The pointers are shared with the base, and so are
// the skip marks.
void MetaobjectBase::inherit_fields(const IMetaobject& base)
{
    fields_.insert(fields_.begin(), base.fields_begin(), base.fields_end());
}

IMetaobject* MetaobjectBase::resolve(const std::string& tag, bool must_find)
{
    // A plain class accepts any tag.
    if (!replacements_ && !is_abstract() && !is_derived())
        return this;
    if (tag == tag_ && !is_abstract())
        return this;
    if (replacements_) {
        for (IMetaobject* replacement : *replacements_) {
            if (replacement->tag() == tag)
                return replacement;
            // A class registered as its own replacement would otherwise recurse without end. The
            // nested search passes false so that a miss moves on to the next replacement.
            if (replacement != this) {
                if (IMetaobject* found = replacement->resolve(tag, false))
                    return found;
            }
        }
    }
    if (must_find)
        throw class_replacement_resolution_failed(tag);
    return nullptr;
}

} // namespace mko::io

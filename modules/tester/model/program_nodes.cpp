/*
 * Keeps the program tree: builds, copies, compares, writes and frees its nodes. A node owns the
 * children in its list, while `parent` is a plain link back that must be set whenever nodes arrive
 * by another way than insertChild(). Editing works on copies, so a source node stays with its
 * owner. Copying runs through clone(), which picks the class by object_type, and insertChild(),
 * which rebuilds the levels below. The before_load() methods return a node to its defaults and
 * drop its children before new content comes in.
 */
#include "modules/tester/model/program_nodes.h"

#include "modules/tester/model/complex_index.h"

#include <memory>

namespace Tester {

// ---- ErrorDef -------------------------------------------------------------------------

void ErrorDef::before_load()
{
    // These values must stay those of an empty fault: a word without a fault is written without
    // this record, so reading it back relies on them.
    detail = None;
    x = 0;
    y = 0.0;
    high = false;
}

void ErrorDef::assign(const ErrorDef& other)
{
    detail = other.detail;
    x = other.x;
    y = other.y;
    high = other.high;
}

bool operator==(const ErrorDef& a, const ErrorDef& b)
{
    // Compares all four fields, the double exactly. sameOwnFields() is looser and does not use
    // this operator.
    return a.detail == b.detail && a.x == b.x && a.y == b.y && a.high == b.high;
}

// ---- BaseType: the tree -----------------------------------------------------------------

BaseType::~BaseType()
{
    deleteChildren();
}

void BaseType::serialize(mko::io::IArchiveNode& node)
{
    mko::io::IMetaobject* meta = metaobject();
    MKO_CHECK(meta != NULL);
    // The field descriptors are shared by all node classes: hide, write, show again.
    mko::io::IField* subelements = meta->find_field("Subelements");
    MKO_CHECK(subelements != NULL);
    // A node without children is written with no Subelements field at all.
    subelements->set_skipped(Subelements.empty());
    hideEmptyFields(*meta);
    try {
        node.write(*this, *meta);
    } catch (...) {
        // The marks must go on failure too, or the next node written through the same descriptors
        // would lose its children or its fault.
        meta->clear_skip_marks();
        throw;
    }
    meta->clear_skip_marks();
}

BaseType* BaseType::child(int index) const
{
    // As unsigned, -1 becomes a huge number, so one comparison rejects both negative and too large
    // indexes.
    if (static_cast<unsigned>(index) >= Subelements.size())
        return nullptr;
    return Subelements[static_cast<size_t>(index)];
}

int BaseType::indexInParent() const
{
    if (!parent)
        return -1;
    // A linear search by address. The -1 after it means that the parent link is set but the
    // parent's list does not hold this node.
    for (size_t i = 0; i < parent->Subelements.size(); ++i)
        if (parent->Subelements[i] == this)
            return static_cast<int>(i);
    return -1;
}

// Adds a deep copy of the source. The source must not be this node or one of its ancestors: its
// child list is read after the copy is in place, so the copying would feed on itself without end.
bool BaseType::insertChild(const BaseType* source, int pos)
{
    std::unique_ptr<BaseType> copy(clone(source));
    if (!copy)
        return false; // nothing to copy: a null source or one of no known class
    copy->deleteChildren(); // rebuilt below by the same operation, level by level
    copy->parent = this;
    BaseType* held = copy.release();
    // With three children, pos 1 puts the copy second, while -1, 3 or 7 put it at the end.
    if (pos == -1 || static_cast<unsigned>(pos) >= Subelements.size())
        Subelements.push_back(held);
    else
        Subelements.insert(Subelements.begin() + pos, held);
    for (const BaseType* grandchild : source->Subelements)
        held->insertChild(grandchild, -1);
    return true;
}

bool BaseType::removeChild(int index)
{
    if (static_cast<unsigned>(index) >= Subelements.size())
        return false;
    // The pointer takes ownership before the slot is erased, so the node and its subtree are
    // deleted on return, when the list no longer shows them. Later siblings move down by one.
    std::unique_ptr<BaseType> removed(Subelements[static_cast<size_t>(index)]);
    Subelements.erase(Subelements.begin() + index);
    return true;
}

void BaseType::deleteChildren()
{
    // The list is emptied before the first delete, so no half-deleted children can be seen through
    // it.
    std::vector<BaseType*> children;
    children.swap(Subelements);
    for (BaseType* node : children)
        delete node;
}

void BaseType::setParents()
{
    for (BaseType* node : Subelements) {
        if (!node)
            continue;
        // Links the whole subtree, not just one level; the parent of the starting node is left as
        // it is.
        node->parent = this;
        node->setParents();
    }
}

// Searches depth first by address, not by content, starting with this node itself. A null target
// matches nothing and gives an invalid index.
ComplexIndex BaseType::find(const BaseType* target) const
{
    if (target == this)
        return makeIndex();
    for (const BaseType* node : Subelements) {
        if (!node)
            continue;
        ComplexIndex found = node->find(target);
        if (found.isValid())
            return found;
    }
    return ComplexIndex();
}

ComplexIndex BaseType::makeIndex() const
{
    return ComplexIndex(const_cast<BaseType*>(this));
}

bool BaseType::startsWithGenerate() const
{
    return !Subelements.empty() && dynamic_cast<const BlockGenerate*>(Subelements.front()) != nullptr;
}

// Copies what all nodes share. `parent` is not copied, so the target stays where it hangs in its
// own tree. The source must not lie below this node, because the children are deleted before the
// source is read.
void BaseType::assignBase(const BaseType& source)
{
    level = source.level;
    object_type = source.object_type;
    deleteChildren();
    for (const BaseType* node : source.Subelements)
        insertChild(node, -1);
    if (parent)
        setParents();
}

namespace {

template <class T>
BaseType* copy_of(const BaseType* source)
{
    // Guards against a stored object_type that disagrees with the real class; without it the copy
    // would read members the object does not have. The caller owns the result.
    const T* typed = dynamic_cast<const T*>(source);
    if (!typed)
        return nullptr; // object_type names a class the node is not
    return new T(*typed);
}

} // namespace

BaseType* BaseType::clone(const BaseType* source)
{
    if (!source)
        return nullptr;
    switch (source->object_type) {
    case WordGenerator: return copy_of<WordGSW>(source);
    case WordMonitor: return copy_of<WordMon>(source);
    case BlockGenerator: return copy_of<BlockGenerate>(source);
    case BlockMonitorType: return copy_of<BlockMonitor>(source);
    case MessageUsualType: return copy_of<MessageUsual>(source);
    case MessageTerminalType: return copy_of<MessageTerminal>(source);
    case MessageFreeType: return copy_of<MessageFree>(source);
    case Frame: return copy_of<SFrame>(source);
    default: return nullptr;
    }
}

// ---- the node classes -----------------------------------------------------------------

void SWord::resetWord()
{
    sync = DataWord;
    value = 0;
}

void WordGSW::before_load()
{
    resetWord();
    // object_type is also a field of the document, so a read can replace this value;
    // programStructureError() compares the result with the class.
    object_type = WordGenerator;
    error = false;
    format_error = false;
    error_def.before_load();
    gap = 4;
    deleteChildren();
}

WordGSW& WordGSW::operator=(const WordGSW& other)
{
    // Needed for more than speed: assignBase() deletes the target's children first, so assigning a
    // node to itself would lose them. The other node classes keep the same guard.
    if (this == &other)
        return *this;
    assignBase(other);
    sync = other.sync;
    value = other.value;
    error = other.error;
    format_error = other.format_error;
    error_def = other.error_def;
    gap = other.gap;
    return *this;
}

void WordGSW::hideEmptyFields(mko::io::IMetaobject& meta)
{
    mko::io::IField* field = meta.find_field("error_def");
    MKO_CHECK(field != NULL);
    // A skipped fault comes back as the empty one that before_load() sets.
    field->set_skipped(error_def.isEmpty());
}

void WordMon::before_load()
{
    resetWord();
    object_type = WordMonitor;
    // All sixteen bits are set by default.
    mask = 0xFFFF;
    deleteChildren();
}

WordMon& WordMon::operator=(const WordMon& other)
{
    if (this == &other)
        return *this;
    assignBase(other);
    sync = other.sync;
    value = other.value;
    mask = other.mask;
    return *this;
}

void BlockGenerate::before_load()
{
    object_type = BlockGenerator;
    channel = A;
    overload = false;
    deleteChildren();
}

BlockGenerate& BlockGenerate::operator=(const BlockGenerate& other)
{
    if (this == &other)
        return *this;
    assignBase(other);
    channel = other.channel;
    overload = other.overload;
    return *this;
}

void BlockMonitor::before_load()
{
    object_type = BlockMonitorType;
    channel = A;
    check_type = Presense;
    time_out = 14;
    infinity = false;
    deleteChildren();
}

BlockMonitor& BlockMonitor::operator=(const BlockMonitor& other)
{
    if (this == &other)
        return *this;
    assignBase(other);
    channel = other.channel;
    check_type = other.check_type;
    time_out = other.time_out;
    infinity = other.infinity;
    return *this;
}

void MessageUsual::before_load()
{
    object_type = MessageUsualType;
    format = BCtoRT;
    broadcast = false;
    role = 0;
    deleteChildren();
}

MessageUsual& MessageUsual::operator=(const MessageUsual& other)
{
    if (this == &other)
        return *this;
    assignBase(other);
    role = other.role;
    format = other.format;
    broadcast = other.broadcast;
    return *this;
}

void MessageTerminal::before_load()
{
    object_type = MessageTerminalType;
    code = Pause;
    time = 0;
    deleteChildren();
}

MessageTerminal& MessageTerminal::operator=(const MessageTerminal& other)
{
    if (this == &other)
        return *this;
    assignBase(other);
    code = other.code;
    time = other.time;
    return *this;
}

void MessageFree::before_load()
{
    object_type = MessageFreeType;
    metka = true;
    deleteChildren();
}

// Takes over the children and the base fields only; `metka` keeps the target's value.
MessageFree& MessageFree::operator=(const MessageFree& other)
{
    if (this != &other)
        assignBase(other);
    return *this;
}

void SFrame::before_load()
{
    object_type = Frame;
    TYPE = "TST";
    name_frame = "default frame";
    deleteChildren();
}

SFrame& SFrame::operator=(const SFrame& other)
{
    if (this == &other)
        return *this;
    // TYPE is not copied by assignment, whereas takeFrame() carries both TYPE and the name.
    assignBase(other);
    name_frame = other.name_frame;
    return *this;
}

// ---- equality ---------------------------------------------------------------------------

namespace {

// Compares only what the class itself adds; type, child count and children are left to sameNode().
// Both pointers must be set. The class of `a` picks the branch, and a `b` of another class makes
// the result false.
bool sameOwnFields(const BaseType* a, const BaseType* b)
{
    if (auto* x = dynamic_cast<const WordGSW*>(a)) {
        auto* y = dynamic_cast<const WordGSW*>(b);
        if (!y || x->sync != y->sync || x->value != y->value || x->error != y->error
            || x->format_error != y->format_error || x->gap != y->gap
            || x->error_def.detail != y->error_def.detail)
            return false;
        // Where a fault acts matters only when there is a fault; `high` never compares.
        return x->error_def.detail == None || (x->error_def.x == y->error_def.x && x->error_def.y == y->error_def.y);
    }
    if (auto* x = dynamic_cast<const WordMon*>(a)) {
        auto* y = dynamic_cast<const WordMon*>(b);
        return y && x->sync == y->sync && x->value == y->value && x->mask == y->mask;
    }
    if (auto* x = dynamic_cast<const BlockGenerate*>(a)) {
        auto* y = dynamic_cast<const BlockGenerate*>(b);
        return y && x->channel == y->channel && x->overload == y->overload;
    }
    if (auto* x = dynamic_cast<const BlockMonitor*>(a)) {
        auto* y = dynamic_cast<const BlockMonitor*>(b);
        // The time-out counts even when both blocks have `infinity` set.
        return y && x->channel == y->channel && x->check_type == y->check_type && x->infinity == y->infinity
            && x->time_out == y->time_out;
    }
    if (auto* x = dynamic_cast<const MessageUsual*>(a)) {
        auto* y = dynamic_cast<const MessageUsual*>(b);
        return y && x->broadcast == y->broadcast && x->format == y->format && x->role == y->role;
    }
    if (auto* x = dynamic_cast<const MessageTerminal*>(a)) {
        auto* y = dynamic_cast<const MessageTerminal*>(b);
        return y && x->code == y->code && x->time == y->time;
    }
    if (dynamic_cast<const MessageFree*>(a))
        return dynamic_cast<const MessageFree*>(b) != nullptr;
    // Two frames match whatever their TYPE and name are, so only their children can tell them
    // apart.
    if (dynamic_cast<const SFrame*>(a))
        return dynamic_cast<const SFrame*>(b) != nullptr;
    return false;
}

} // namespace

bool sameNode(const BaseType* a, const BaseType* b)
{
    // Two null nodes are equal; a null and a real node are not.
    if (!a || !b)
        return a == b;
    if (a->object_type != b->object_type || a->childCount() != b->childCount())
        return false;
    if (!sameOwnFields(a, b))
        return false;
    // Children are compared in order, so the same words in another order differ. The counts are
    // already known to match, so both indexes are in range.
    for (int i = 0; i < a->childCount(); ++i)
        if (!sameNode(a->child(i), b->child(i)))
            return false;
    return true;
}

} // namespace Tester

// The metaobjects of the test program classes: tags, fields in file order, and which
// classes stand in for the abstract ones when a child is read by its tag.

#include "modules/tester/model/program_nodes.h"
#include "modules/tester/model/time_field.h"

namespace Tester {

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;

namespace {

// Describes a fault record, which is not a tree node: it inherits no fields and replaces no other
// class. WordGSW holds it under the field name "error_def", while the tag set here is
// "ErrorDescription".
class ErrorDef_metaobject : public IMetaobjectImpl<ErrorDef> {
    // The descriptors are members, so they live as long as the metaobject. Each ties a class
    // member to its name in the file; renaming the string, unlike renaming the member, changes the
    // format.
    Metafield<ErrorDef, ErrorDetail> detail_{&ErrorDef::detail, "detail"};
    Metafield<ErrorDef, int> x_{&ErrorDef::x, "x"};
    Metafield<ErrorDef, double> y_{&ErrorDef::y, "y"};
    Metafield<ErrorDef, bool> high_{&ErrorDef::high, "high", "YES NO"};

public:
    ErrorDef_metaobject()
    {
        set_tag("ErrorDescription");
        append_field(detail_);
        append_field(x_);
        append_field(y_);
        append_field(high_);
    }
};

// The root of the hierarchy. Its two fields are inherited by the node classes below, which is why
// serialize() can look up "Subelements" on whichever metaobject a node has.
class BaseType_metaobject : public IMetaobjectImpl<BaseType> {
    Metafield<BaseType, std::vector<BaseType*>> subelements_{&BaseType::Subelements, "Subelements"};
    Metafield<BaseType, TypeObj> object_type_{&BaseType::object_type, "object_type"};

public:
    BaseType_metaobject()
    {
        set_tag("BaseType");
        append_field(subelements_);
        append_field(object_type_);
    }
    // No object is made of this class itself; a child is made from one of its replacements.
    bool is_abstract() const override { return true; }
};

// An abstract middle class (word, block, message): base fields, its own, a replacement of the base.
template <class T>
class Middle_metaobject : public IMetaobjectImpl<T> {
public:
    bool is_abstract() const override { return true; }
    bool is_derived() const override { return true; }
};

// The fields common to generated and monitored words. Both word classes inherit from here, so a
// field added here appears in both.
class SWord_metaobject : public Middle_metaobject<SWord> {
    Metafield<SWord, Synchro> sync_{&SWord::sync, "sync"};
    // Written as four upper-case hexadecimal digits with leading zeros: 255 becomes 00FF.
    Metafield<SWord, uint16_t> value_{&SWord::value, "value", "%04X"};

public:
    SWord_metaobject()
    {
        set_tag("SWord");
        // The null pointer is never followed; its type only picks the overload of instance(). The
        // call also builds the base metaobject if it does not exist yet, so a derived one can be
        // asked for first.
        inherit_fields(*instance(static_cast<const BaseType*>(nullptr)));
        // Own fields follow the inherited ones, and the order of these calls is the order in the
        // file. A WordGSW thus has Subelements, object_type, sync, value, error, format_error,
        // error_def and gap.
        append_field(sync_);
        append_field(value_);
        // Replacements form a chain: WordGSW stands in for SWord, and SWord for BaseType. This
        // link lets a list of BaseType children hold words.
        register_as_replacement_of(*instance(static_cast<const BaseType*>(nullptr)));
    }
};

// The channel is kept here since both block classes have one; what differs between them is added
// by their own metaobjects.
class SBlock_metaobject : public Middle_metaobject<SBlock> {
    Metafield<SBlock, Channel> channel_{&SBlock::channel, "channel"};

public:
    SBlock_metaobject()
    {
        set_tag("SBlock");
        inherit_fields(*instance(static_cast<const BaseType*>(nullptr)));
        append_field(channel_);
        register_as_replacement_of(*instance(static_cast<const BaseType*>(nullptr)));
    }
};

// Adds no field of its own. It gives the three message classes a common link in the replacement
// chain.
class SMessage_metaobject : public Middle_metaobject<SMessage> {
public:
    SMessage_metaobject()
    {
        set_tag("SMessage");
        inherit_fields(*instance(static_cast<const BaseType*>(nullptr)));
        register_as_replacement_of(*instance(static_cast<const BaseType*>(nullptr)));
    }
};

// For classes that objects are made of: unlike Middle_metaobject, it leaves is_abstract() as
// inherited.
template <class T>
class Concrete_metaobject : public IMetaobjectImpl<T> {
public:
    bool is_derived() const override { return true; }
};

class WordGSW_metaobject : public Concrete_metaobject<WordGSW> {
    Metafield<WordGSW, bool> error_{&WordGSW::error, "error", "YES NO"};
    Metafield<WordGSW, bool> format_error_{&WordGSW::format_error, "format_error", "YES NO"};
    // A nested record described by ErrorDef_metaobject. WordGSW::hideEmptyFields() has this field
    // skipped when the word has no fault, and it finds it by this very name.
    Metafield<WordGSW, ErrorDef> error_def_{&WordGSW::error_def, "error_def"};
    TimeField<WordGSW> gap_{&WordGSW::gap, "gap"};

public:
    WordGSW_metaobject()
    {
        set_tag("WordGSW");
        inherit_fields(*instance(static_cast<const SWord*>(nullptr)));
        append_field(error_);
        append_field(format_error_);
        append_field(error_def_);
        append_field(gap_);
        register_as_replacement_of(*instance(static_cast<const SWord*>(nullptr)));
    }
};

class WordMon_metaobject : public Concrete_metaobject<WordMon> {
    // Uses the same four-digit form as the word's value, so the default mask is written as FFFF.
    Metafield<WordMon, uint16_t> mask_{&WordMon::mask, "mask", "%04X"};

public:
    WordMon_metaobject()
    {
        set_tag("WordMon");
        inherit_fields(*instance(static_cast<const SWord*>(nullptr)));
        append_field(mask_);
        register_as_replacement_of(*instance(static_cast<const SWord*>(nullptr)));
    }
};

class BlockGenerate_metaobject : public Concrete_metaobject<BlockGenerate> {
    Metafield<BlockGenerate, bool> overload_{&BlockGenerate::overload, "overload", "YES NO"};

public:
    BlockGenerate_metaobject()
    {
        set_tag("BlockGenerate");
        inherit_fields(*instance(static_cast<const SBlock*>(nullptr)));
        append_field(overload_);
        register_as_replacement_of(*instance(static_cast<const SBlock*>(nullptr)));
    }
};

class BlockMonitor_metaobject : public Concrete_metaobject<BlockMonitor> {
    Metafield<BlockMonitor, WordSeqCheckType> check_type_{&BlockMonitor::check_type, "check_type"};
    // The time and the infinity flag are separate fields, and neither is hidden because of the
    // other; both survive saving and loading.
    TimeField<BlockMonitor> time_out_{&BlockMonitor::time_out, "time_out"};
    Metafield<BlockMonitor, bool> infinity_{&BlockMonitor::infinity, "infinity", "YES NO"};

public:
    BlockMonitor_metaobject()
    {
        set_tag("BlockMonitor");
        inherit_fields(*instance(static_cast<const SBlock*>(nullptr)));
        append_field(check_type_);
        append_field(time_out_);
        append_field(infinity_);
        register_as_replacement_of(*instance(static_cast<const SBlock*>(nullptr)));
    }
};

class MessageUsual_metaobject : public Concrete_metaobject<MessageUsual> {
    Metafield<MessageUsual, MessageFormats> format_{&MessageUsual::format, "format"};
    // Has no "YES NO" format, unlike the other flags in these metaobjects, so its text form in a
    // file must not be assumed to match theirs.
    Metafield<MessageUsual, bool> broadcast_{&MessageUsual::broadcast, "broadcast"};
    Metafield<MessageUsual, int> role_{&MessageUsual::role, "role"};

public:
    MessageUsual_metaobject()
    {
        set_tag("MessageUsual");
        inherit_fields(*instance(static_cast<const SMessage*>(nullptr)));
        append_field(format_);
        append_field(broadcast_);
        append_field(role_);
        register_as_replacement_of(*instance(static_cast<const SMessage*>(nullptr)));
    }
};

class MessageTerminal_metaobject : public Concrete_metaobject<MessageTerminal> {
    Metafield<MessageTerminal, CodeTermMess> code_{&MessageTerminal::code, "code"};
    TimeField<MessageTerminal> time_{&MessageTerminal::time, "time"};

public:
    MessageTerminal_metaobject()
    {
        set_tag("MessageTerminal");
        inherit_fields(*instance(static_cast<const SMessage*>(nullptr)));
        append_field(code_);
        append_field(time_);
        register_as_replacement_of(*instance(static_cast<const SMessage*>(nullptr)));
    }
};

class MessageFree_metaobject : public Concrete_metaobject<MessageFree> {
    // The file is what carries this flag: assignment leaves it out and sameNode() does not compare
    // it.
    Metafield<MessageFree, bool> metka_{&MessageFree::metka, "metka", "YES NO"};

public:
    MessageFree_metaobject()
    {
        set_tag("MessageFree");
        inherit_fields(*instance(static_cast<const SMessage*>(nullptr)));
        append_field(metka_);
        register_as_replacement_of(*instance(static_cast<const SMessage*>(nullptr)));
    }
};

// A frame replaces BaseType directly, with no abstract class between them. Its tag is "FRAME", not
// the class name, and documents depend on that spelling.
class SFrame_metaobject : public Concrete_metaobject<SFrame> {
    Metafield<SFrame, std::string> type_{&SFrame::TYPE, "TYPE", "", true};
    Metafield<SFrame, std::string> name_frame_{&SFrame::name_frame, "name_frame"};

public:
    SFrame_metaobject()
    {
        set_tag("FRAME");
        inherit_fields(*instance(static_cast<const BaseType*>(nullptr)));
        append_field(type_);
        append_field(name_frame_);
        register_as_replacement_of(*instance(static_cast<const BaseType*>(nullptr)));
    }
};

} // namespace

// Defines one instance() overload per class. The function-local static is built on the first call,
// once even when threads compete, and later calls return the same object. The class name is pasted
// into the metaobject's name, so Foo needs a Foo_metaobject above.
#define TESTER_METAOBJECT_INSTANCE(Class)            \
    IMetaobject* instance(const Class*)              \
    {                                                \
        static Class##_metaobject metaobject;        \
        return &metaobject;                          \
    }

TESTER_METAOBJECT_INSTANCE(ErrorDef)
TESTER_METAOBJECT_INSTANCE(BaseType)
TESTER_METAOBJECT_INSTANCE(SWord)
TESTER_METAOBJECT_INSTANCE(WordGSW)
TESTER_METAOBJECT_INSTANCE(WordMon)
TESTER_METAOBJECT_INSTANCE(SBlock)
TESTER_METAOBJECT_INSTANCE(BlockGenerate)
TESTER_METAOBJECT_INSTANCE(BlockMonitor)
TESTER_METAOBJECT_INSTANCE(SMessage)
TESTER_METAOBJECT_INSTANCE(MessageUsual)
TESTER_METAOBJECT_INSTANCE(MessageTerminal)
TESTER_METAOBJECT_INSTANCE(MessageFree)
TESTER_METAOBJECT_INSTANCE(SFrame)

void BaseType_metaobjects_registrar()
{
    // Bases before the classes that stand in for them: this order is the replacement order.
    instance(static_cast<const ErrorDef*>(nullptr));
    // A constructor registers its replacement, so the first call for a class counts and later ones
    // change nothing. If none was made earlier, BaseType gets SWord, SBlock, SMessage and SFrame
    // in that order, and SWord gets WordGSW before WordMon.
    instance(static_cast<const BaseType*>(nullptr));
    instance(static_cast<const SWord*>(nullptr));
    instance(static_cast<const SBlock*>(nullptr));
    instance(static_cast<const SMessage*>(nullptr));
    instance(static_cast<const WordGSW*>(nullptr));
    instance(static_cast<const WordMon*>(nullptr));
    instance(static_cast<const BlockGenerate*>(nullptr));
    instance(static_cast<const BlockMonitor*>(nullptr));
    instance(static_cast<const MessageUsual*>(nullptr));
    instance(static_cast<const MessageTerminal*>(nullptr));
    instance(static_cast<const MessageFree*>(nullptr));
    instance(static_cast<const SFrame*>(nullptr));
}

} // namespace Tester

// The metaobjects of the result records: tags and fields in file order. Every record starts
// with the one "type" field of ATF_BaseType. No class here stands in for another, so a tag
// inside a sequence or a class field is never compared: it is read as the declared class.

#include "modules/tester/model/result_records.h"

namespace Tester {

using mko::io::IMetaobject;
using mko::io::IMetaobjectImpl;
using mko::io::Metafield;

namespace {

// The null pointer only selects the overload; the parameter is unnamed and never read. The call
// builds the base metaobject if it does not exist yet, so a derived one can inherit from it
// whichever is asked for first.
IMetaobject& baseRecordMetaobject() { return *instance(static_cast<const ATF_BaseType*>(nullptr)); }

class ATF_BaseType_metaobject : public IMetaobjectImpl<ATF_BaseType> {
    Metafield<ATF_BaseType, ATF_TYPE> type_{&ATF_BaseType::type, "type"};

public:
    ATF_BaseType_metaobject()
    {
        set_tag("ATF_BaseType");
        append_field(type_);
    }
};

// `failed` has no field, so a record read back carries the zero from its constructor until it is
// judged again.
class MT_RECORDS_metaobject : public IMetaobjectImpl<MT_RECORDS> {
    Metafield<MT_RECORDS, uint16_t> word_{&MT_RECORDS::word, "word"};
    Metafield<MT_RECORDS, uint16_t> id_{&MT_RECORDS::id, "id"};

public:
    MT_RECORDS_metaobject()
    {
        set_tag("MT_RECORDS");
        // Inheriting before appending keeps the file order: type, word, id.
        inherit_fields(baseRecordMetaobject());
        append_field(word_);
        append_field(id_);
    }
};

// `block` points into a frame in memory and gets no field; ResSer::bindToFrame finds it again by
// position after reading.
class ATF_infoBlk_metaobject : public IMetaobjectImpl<ATF_infoBlk> {
    Metafield<ATF_infoBlk, int> address_mon_{&ATF_infoBlk::address_mon, "address_mon"};
    Metafield<ATF_infoBlk, int> address_gsw_{&ATF_infoBlk::address_gsw, "address_gsw"};
    Metafield<ATF_infoBlk, std::vector<MT_RECORDS>> records_{&ATF_infoBlk::records, "records"};

public:
    ATF_infoBlk_metaobject()
    {
        set_tag("ATF_infoBlk");
        inherit_fields(baseRecordMetaobject());
        append_field(address_mon_);
        append_field(address_gsw_);
        append_field(records_);
    }
};

class ATF_infoMess_metaobject : public IMetaobjectImpl<ATF_infoMess> {
    Metafield<ATF_infoMess, std::vector<ATF_infoBlk>> blocks_{&ATF_infoMess::blocks, "blocks"};

public:
    ATF_infoMess_metaobject()
    {
        set_tag("ATF_infoMess");
        inherit_fields(baseRecordMetaobject());
        append_field(blocks_);
    }
};

class AddingToFrame_metaobject : public IMetaobjectImpl<AddingToFrame> {
    Metafield<AddingToFrame, std::vector<ATF_infoMess>> infoMess_{&AddingToFrame::infoMess, "infoMess"};

public:
    AddingToFrame_metaobject()
    {
        set_tag("AddingToFrame");
        inherit_fields(baseRecordMetaobject());
        append_field(infoMess_);
    }
};

// ResSer is no ATF_BaseType, so it inherits no fields and has no "type" of its own; the records
// come before the frame in file order.
class ResSer_metaobject : public IMetaobjectImpl<ResSer> {
    Metafield<ResSer, AddingToFrame> atf_{&ResSer::atf, "atf"};
    Metafield<ResSer, SFrame> fm_{&ResSer::fm, "fm"};

public:
    ResSer_metaobject()
    {
        set_tag("ResSer");
        append_field(atf_);
        append_field(fm_);
    }
};

} // namespace

// Each expansion holds its metaobject in a function-local static: it is built on the first call,
// once even with several threads, and later calls return the same pointer. The argument is pasted
// in front of _metaobject, so a new class above must follow that naming.
#define TESTER_RESULT_METAOBJECT_INSTANCE(Class)     \
    IMetaobject* instance(const Class*)              \
    {                                                \
        static Class##_metaobject metaobject;        \
        return &metaobject;                          \
    }

TESTER_RESULT_METAOBJECT_INSTANCE(ATF_BaseType)
TESTER_RESULT_METAOBJECT_INSTANCE(MT_RECORDS)
TESTER_RESULT_METAOBJECT_INSTANCE(ATF_infoBlk)
TESTER_RESULT_METAOBJECT_INSTANCE(ATF_infoMess)
TESTER_RESULT_METAOBJECT_INSTANCE(AddingToFrame)
TESTER_RESULT_METAOBJECT_INSTANCE(ResSer)

void AddingToFrame_metaobjects_registrar()
{
    // The returned pointers are dropped, since the calls matter only for building the objects. The
    // base goes first, and each holder follows the class of its entries.
    instance(static_cast<const ATF_BaseType*>(nullptr));
    instance(static_cast<const MT_RECORDS*>(nullptr));
    instance(static_cast<const ATF_infoBlk*>(nullptr));
    instance(static_cast<const ATF_infoMess*>(nullptr));
    instance(static_cast<const AddingToFrame*>(nullptr));
    instance(static_cast<const ResSer*>(nullptr));
}

} // namespace Tester

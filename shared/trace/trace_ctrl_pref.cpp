/*
 * Describes the two preference flags to the serialization framework through one metaobject, built
 * on the first instance() call and shared by every later one.
 */
#include "shared/trace/trace_ctrl_pref.h"

#include "framework/io/metaobject.h"

namespace trace {

namespace {
class TraceCtrlPref_metaobject : public mko::io::IMetaobjectImpl<TraceCtrlPref> {
    using P = TraceCtrlPref;
    mko::io::Metafield<P, bool> saveAll_{&P::saveAll_, "saveAll_"};
    mko::io::Metafield<P, bool> showExtendedInfo_{&P::showExtendedInfo_, "showExtendedInfo_"};

public:
    TraceCtrlPref_metaobject()
    {
        set_tag("TraceCtrlPref");
        append_field(saveAll_);
        append_field(showExtendedInfo_);
    }
};
} // namespace

mko::io::IMetaobject* instance(const TraceCtrlPref*)
{
    static TraceCtrlPref_metaobject metaobject;
    return &metaobject;
}

void TraceCtrlPref_metaobject_registrar()
{
    // The null pointer only picks the overload: instance() ignores its argument, and the call
    // builds the static.
    instance(static_cast<const TraceCtrlPref*>(nullptr));
}

} // namespace trace

#include "shared/trace/trace_ctrl_pref.h"

namespace trace {

namespace {

class TraceCtrlPref_metaobject : public mko::io::IMetaobjectImpl<TraceCtrlPref> {
    mko::io::Metafield<TraceCtrlPref, bool> saveAll_{&TraceCtrlPref::saveAll_, "saveAll_"};
    mko::io::Metafield<TraceCtrlPref, bool> showExtendedInfo_{&TraceCtrlPref::showExtendedInfo_, "showExtendedInfo_"};

public:
    TraceCtrlPref_metaobject()
    {
        set_tag("TraceCtrlPref");
        append_field(saveAll_);
        append_field(showExtendedInfo_);
    }
};

TraceCtrlPref_metaobject& the_metaobject()
{
    static TraceCtrlPref_metaobject metaobject;
    return metaobject;
}

} // namespace

mko::io::IMetaobject* instance(const TraceCtrlPref*)
{
    return &the_metaobject();
}

void TraceCtrlPref_metaobject_registrar()
{
    the_metaobject();
}

} // namespace trace

#pragma once
// The trace preferences a device configuration keeps: whether a run stores its whole trace
// in a file and whether the trace view shows the extended information.

#include "framework/io/metadata.h"

namespace trace {

class TraceCtrlPref : public mko::io::ISerializableImpl<TraceCtrlPref, mko::io::ISerializableImplBase> {
public:
    TraceCtrlPref() { before_load(); }
    void before_load() override
    {
        saveAll_ = false;
        showExtendedInfo_ = false;
    }

    bool saveAll_ = false;
    bool showExtendedInfo_ = false;
};

mko::io::IMetaobject* instance(const TraceCtrlPref*);

// Builds the "TraceCtrlPref" metaobject at start-up.
void TraceCtrlPref_metaobject_registrar();

} // namespace trace

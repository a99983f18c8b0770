#pragma once
// The trace preferences that a remote terminal's or monitor's configuration keeps: whether
// a run stores its whole trace in a file, and whether the trace view shows the extended
// information (the status-word lines of a message).

#include "framework/io/metadata.h"

namespace trace {

class TraceCtrlPref : public mko::io::ISerializableImpl<TraceCtrlPref, mko::io::ISerializableImplBase> {
public:
    TraceCtrlPref() { TraceCtrlPref::before_load(); }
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

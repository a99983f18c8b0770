#pragma once
// The trace preferences a remote-terminal or monitor configuration keeps: whether a run
// stores the whole trace in a file rather than the stack ring, and whether the trace view
// shows the extended information.

#include "framework/io/serializable.h"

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

#include "framework/gui/main/startup_registration.h"

#include "framework/core/Module.h"
#include "framework/core/model/com_conf.h"
#include "framework/core/device_window.h"
#include "framework/core/model/core_device_id.h"
#include "framework/core/model/dev_config_id.h"
#include "framework/core/device_info.h"
#include "framework/io/persistent_envelope.h"
#include "framework/io/project/workspace.h"
#include "modules/bc/bc_module.h"
#include "modules/mt/mt_config.h"
#include "modules/mt/mt_module.h"
#include "modules/mt/stack_sizes.h"
#include "modules/rt/rt_module.h"
#include "modules/tester/tst_module.h"
#include "modules/tester/model/complex_index.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/model/result_records.h"
#include "modules/tester/model/tst_config.h"
#include "shared/activity/activity_metatype.h"
#include "shared/gui/addr_mask_model.h"
#include "shared/trace/trace_ctrl_pref.h"
#include "framework/io/project/assignment.h"
#include "framework/io/project/device_config_envelope.h"
#include "framework/io/project/project_settings.h"

void run_startup_registrations()
{
    // Metaobjects, in this order: the order fixes the replacement lists of polymorphic bases.
    //  1 BC message envelope          (bus controller module)
    //  2 monitor configuration        (bus monitor module)
    MTConfig_metaobject_registrar();
    //  3 terminal subaddress config   (remote terminal module)
    //  4 terminal configuration       (remote terminal module)
    //  5 terminal settings            (remote terminal module)
    //  6 tester element tree          (tester module)
    Tester::BaseType_metaobjects_registrar();
    //  7 tester results               (tester module)
    Tester::AddingToFrame_metaobjects_registrar();
    //  8 tester configuration         (tester module)
    TstConfig_metaobject_registrar();
    //  9 trace preferences            (traces)
    trace::TraceCtrlPref_metaobject_registrar();
    // 10 device identity
    mko::core::CoreDeviceId_io_metaobject_registrar();
    // 11 device record: the persistent base first, then the class that stands in for it
    mko::core::DeviceRecord_metaobject_registrar();
    mko::core::DeviceInfo_metaobject_registrar();
    // 12 absent-adapter description
    mko::core::FakeMkoDevInfo_metaobject_registrar();
    // 13 window parameters
    mko::core::DeviceWindowParameters_metaobject_registrar();
    // 14 configuration identities
    mko::DevConfig_metaobjects_registrar();
    // 15 workspace
    mko::io::Workspace_metaobject_registrar();
    // 16 configuration envelope
    mko::io::DeviceConfig_envelope_metaobject_registrar();
    // 17 assignments
    mko::io::Assignment_metaobject_registrar();
    // 18 persistent envelope
    mko::io::Persistent_envelope_metaobject_registrar();
    // 19 project settings
    mko::io::QSettings_envelope_metaobjects_registrar();
    // 20 monitor address filter       (bus monitor module)
    mt::RtAddrState_metaobjects_registrar();
    // 21 communication configuration
    ComConf_metaobject_registrar();
    // 22 BC configuration             (bus controller module)
    // 23 monitor stack sizes          (bus monitor module)
    mt::StackSizes_metaobject_registrar();
    // 24 terminal data of all addresses (remote terminal module)
    // 25 terminal data of one address (remote terminal module)

    // Types carried by queued signals.
    ActivityClasses_metatype_registrar();
    Tester::ComplexIndex_metatype_registrar();

    // The mode modules, in the order the module registry lists them.
    mko::core::register_module(BcModule::create_module);
    mko::core::register_module(RTModule::create_module);
    mko::core::register_module(MTModule::create_module);
    mko::core::register_module(tester_module);
}

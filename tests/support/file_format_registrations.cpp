/*
 * Runs the metaobject registrars of the device model and project file one after another.
 * TAVRIN_FILE_TEST_MAIN calls it before the QCoreApplication is built, so nothing registered here
 * may count on an application object.
 */
#include "tests/support/file_test_main.h"

#include "framework/core/model/com_conf.h"
#include "framework/core/model/core_device_id.h"
#include "framework/core/model/dev_config_id.h"
#include "framework/core/model/device_record.h"
#include "framework/io/persistent_envelope.h"
#include "framework/io/project/assignment.h"
#include "framework/io/project/device_config_envelope.h"
#include "framework/io/project/project_settings.h"
#include "framework/io/project/workspace.h"

namespace fixture {

// The program's start-up list, less what lies above the project library.
void register_file_format_metaobjects()
{
    // The calls keep the program's start-up order, so a registrar added there belongs at the same
    // place here.
    mko::core::CoreDeviceId_io_metaobject_registrar();
    mko::core::DeviceRecord_metaobject_registrar();
    mko::DevConfig_metaobjects_registrar();
    mko::io::Workspace_metaobject_registrar();
    mko::io::DeviceConfig_envelope_metaobject_registrar();
    mko::io::Assignment_metaobject_registrar();
    mko::io::Persistent_envelope_metaobject_registrar();
    mko::io::QSettings_envelope_metaobjects_registrar();
    ComConf_metaobject_registrar();
}

} // namespace fixture

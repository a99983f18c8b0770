#include "modules/rt/config/rt_config_file.h"

#include "framework/core/base/text.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/archive.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/device_config_envelope.h"
#include "modules/rt/config/rt_config.h"

#include <QCoreApplication>

#include <stdexcept>

void import_rt_config(RTConfig& target, const QString& file_name, const mko::core::CoreDeviceInfo& device)
{
    mko::io::DOMArchive archive;
    archive.set_throw_on_error(true);
    archive.load(file_name);
    // Another module's file, or one without a configuration, would otherwise fill only the
    // fields whose names happen to match.
    if (!mko::io::holds_config_of_class(archive, QStringLiteral("RTConfig")))
        throw std::runtime_error(to_std_string(
            QCoreApplication::translate("RTConfig", "Файл %1 не содержит конфигурацию ОУ").arg(file_name)));

    // Parts the file lacks keep their values, as when reading in place.
    RTConfig read(target.mode);
    read.copy_content_from(target);
    mko::io::DeviceConfig_envelope envelope(&read);
    archive.read(envelope);
    // The trace the file names is shown (a script reads a stored trace this way); a file
    // that names none leaves the device's own. No device removes the named file any more.
    if (read.traceFileName_.empty())
        read.traceFileName_ = target.traceFileName_;
    target.copy_content_from(read);
    // The file's name and time of last save come with it; the device keeps its own
    // identity, so the configuration is still stored under the device's key.
    const mko::DevConfigID own_id = target.id;
    target.set_desc(envelope.description);
    target.id = own_id;
    target.adapt_to_device(device);
    mko::core::give_up_trace_files_named_in(file_name);
}

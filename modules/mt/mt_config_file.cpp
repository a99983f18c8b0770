#include "modules/mt/mt_config_file.h"

#include "framework/core/base/text.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/archive.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/device_config_envelope.h"
#include "modules/mt/mt_config.h"

#include <QCoreApplication>

#include <stdexcept>

void read_mt_config_file(MTConfig& config, const QString& file_name)
{
    mko::io::DOMArchive archive;
    archive.set_throw_on_error(true);
    archive.load(file_name);
    // Another module's file would otherwise fill the few fields whose names match.
    if (!mko::io::holds_config_of_class(archive, QStringLiteral("MTConfig")))
        throw std::runtime_error(to_std_string(
            QCoreApplication::translate("MTConfig", "Файл %1 не содержит конфигурацию МТ").arg(file_name)));

    MTConfig read(config); // fields missing from the file keep their values, as in place
    mko::io::DeviceConfig_envelope envelope(&read);
    archive.read(envelope);
    read.set_desc(envelope.description);
    // Still this device's configuration, stored under its own key.
    read.set_device_id(config.device_id());
    read.id = config.id;
    // The trace the file names is shown (a script reads a stored trace this way); a file
    // that names none leaves the device's own. No device removes the named file any more.
    if (read.traceFileName_.empty())
        read.traceFileName_ = config.traceFileName_;
    config = read;
    mko::core::give_up_trace_files_named_in(file_name);
}

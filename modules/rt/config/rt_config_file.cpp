#include "modules/rt/config/rt_config_file.h"

#include "framework/core/base/text.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/archive.h"
#include "framework/io/project/device_config_envelope.h"
#include "modules/rt/config/rt_config.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {

// The file is a configuration envelope whose configuration element is a terminal's. Another
// module's file, or one without a configuration, would otherwise read as a new
// configuration filled only where field names happen to match.
bool holds_rt_config(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    return root.tagName() == QLatin1String("CONFIGURATION") &&
           root.firstChildElement(QStringLiteral("config")).firstChildElement().tagName() == QLatin1String("RTConfig");
}

} // namespace

void import_rt_config(RTConfig& target, const QString& file_name, const mko::core::CoreDeviceInfo& device)
{
    mko::io::DOMArchive archive;
    archive.set_throw_on_error(true);
    archive.load(file_name);
    if (!holds_rt_config(archive))
        throw std::runtime_error(to_std_string(
            QCoreApplication::translate("RTConfig", "Файл %1 не содержит конфигурацию ОУ").arg(file_name)));

    RTConfig read(target.mode);
    mko::io::DeviceConfig_envelope envelope(&read);
    archive.read(envelope);
    // The trace the file names is shown (a script reads a stored trace this way); a file
    // that names none leaves the device's own. No device removes the named file any more.
    if (read.traceFileName_.empty())
        read.traceFileName_ = target.traceFileName_;
    target.copy_content_from(read);
    target.adapt_to_device(device);
    mko::core::give_up_trace_files_named_in(file_name);
}

/*
 * Moves one device configuration between memory and a file by wrapping it in a temporary envelope
 * and passing that through a DOM archive. The narrow-string overloads convert the name and forward
 * to the QString ones.
 */
#include "framework/io/project/config_file.h"

#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/project/device_config_envelope.h"

#include <QDomDocument>

namespace mko::io {

void save_device_config(mko::core::DeviceConfig* config, const QString& file_name)
{
    DeviceConfig_envelope envelope(config);
    DOMArchive archive;
    archive.set_throw_on_error(true);
    archive.write(envelope);
    archive.save(file_name);
}

void load_device_config(mko::core::DeviceConfig* config, const QString& file_name)
{
    DOMArchive archive;
    archive.set_throw_on_error(true);
    archive.load(file_name);
    // Built only now: a file that does not parse must leave the configuration as it was.
    DeviceConfig_envelope envelope(config);
    archive.read(envelope);
    // The envelope holds its own copy of the description, so what was read reaches the
    // configuration here; the configuration's fields were already filled through the envelope's
    // pointer.
    config->set_desc(envelope.description);
}

bool holds_config_of_class(const QDomDocument& document, const QString& config_tag)
{
    const QDomElement root = document.documentElement();
    // A missing element comes back as a null one with an empty tag name, so the lookup chain needs
    // no checks.
    return root.tagName() == QLatin1String("CONFIGURATION") &&
           root.firstChildElement(QStringLiteral("config")).firstChildElement().tagName() == config_tag;
}

void save_device_config(mko::core::DeviceConfig* config, const std::string& file_name)
{
    save_device_config(config, to_qstring(file_name));
}

void load_device_config(mko::core::DeviceConfig* config, const std::string& file_name)
{
    load_device_config(config, to_qstring(file_name));
}

} // namespace mko::io

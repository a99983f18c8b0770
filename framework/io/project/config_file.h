#pragma once
// Configuration files (*.bccfg, *.rtcfg, *.rtxml, *.mtcfg, *.mtxml): one configuration in
// its envelope. Both functions report every failure by exception (QFileError,
// std::runtime_error with the parser's message or "Ошибка записи", and what the
// configuration's own fields raise).

#include <QString>

class QDomDocument;

#include <string>

namespace mko::core {
class DeviceConfig;
}

namespace mko::io {

// The configuration itself is not changed.
void save_device_config(mko::core::DeviceConfig* config, const QString& file_name);
// Reads into the existing configuration, which then takes the file's identity, name and
// save time. A file that cannot be read or parsed leaves the configuration untouched.
// Only well-formedness is checked: a file of another mode fills the fields whose names match.
void load_device_config(mko::core::DeviceConfig* config, const QString& file_name);

// Whether the document is a configuration file whose configuration element is of the class
// tagged `config_tag` ("BcConfig", "RTConfig", ...): the configuration's class decides, not
// the attribute "MODE", which only repeats it and a hand-made file may lack.
bool holds_config_of_class(const QDomDocument& document, const QString& config_tag);

// The same for a Windows-1251 file name.
void save_device_config(mko::core::DeviceConfig* config, const std::string& file_name);
void load_device_config(mko::core::DeviceConfig* config, const std::string& file_name);

} // namespace mko::io

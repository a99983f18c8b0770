#pragma once
// Reading a monitor configuration file (".mtcfg", ".mtxml") into a device's configuration.

#include <QString>

class MTConfig;

// Reads the file into a copy and takes it over only when the whole file was read and is a
// monitor configuration; the configuration keeps its device's identity either way. Throws
// (QFileError, std::runtime_error) with a text for the user, leaving `config` untouched.
void read_mt_config_file(MTConfig& config, const QString& file_name);

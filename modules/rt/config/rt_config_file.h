#pragma once
// Importing an RT configuration file into a device's configuration.

#include <QString>

class RTConfig;

namespace mko::core {
class CoreDeviceInfo;
}

// Reads the file (*.rtcfg, *.rtxml) into a configuration of its own first: a file that
// cannot be read, parsed or taken field by field, or that holds no terminal's
// configuration, throws and changes nothing. On success
// the content replaces the target's (its identity, name and times stay, the views are
// asked to re-read) and the target takes the adapter's capabilities again.
void import_rt_config(RTConfig& target, const QString& file_name, const mko::core::CoreDeviceInfo& device);

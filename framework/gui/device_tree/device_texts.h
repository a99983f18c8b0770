#pragma once
// Pieces of the device tree's texts, in Windows-1251 so that padding counts characters.

#include <cstdint>
#include <string>

namespace mko::core {
class DeviceConfig;
class DeviceControl;
}

namespace device_texts {

// Appends blanks up to `width` characters; longer texts stay whole.
std::string pad_right(std::string text, std::string::size_type width);
// "" for an empty name, else the name in double quotes and one blank.
std::string quoted_name(const std::string& name);
// Local time "dd-MM-yyyy hh:mm:ss".
std::string format_time(int64_t seconds_since_1970);
// "СТАНД" for an unnamed, never saved configuration; else the quoted name and the save time.
std::string config_text(const mko::core::DeviceConfig& config);
// What follows the state of an open device: mode, a terminal's address, the configuration.
std::string open_config_text(mko::core::DeviceControl* control);

} // namespace device_texts

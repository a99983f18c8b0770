#pragma once
// How the device dialogs name a stored configuration to the user.

#include "framework/core/model/dev_config_id.h"

#include <QString>

#include <cstdint>
#include <string>

namespace mko::gui {

// A save time (seconds since 1970) as local time, "dd-MM-yyyy hh:mm:ss".
QString saved_time_text(uint32_t seconds_since_1970);

// "\"<name>\"", or empty for an empty name.
QString quoted_name(const std::string& name);

// A stored configuration in the choice list: the mode text, the terminal address of an
// RT configuration (0..31), the quoted name, the save time and " на " with the identity
// text of the device that owns it.
QString config_item_text(uint16_t mode_flag, const mko::DevConfigDesc& description);

// The entry that opens a device with the standard settings of the mode.
QString new_config_item_text(uint16_t mode_flag);

} // namespace mko::gui

#pragma once
// The script function the script tests find their adapters with: by_name(name) is the
// number of the device of that name, or throws.

#define TAVRIN_SCRIPT_BY_NAME                                          \
    "function by_name(name) {\n"                                       \
    "  for (var i = 0; i < Devices.ndevices(); ++i)\n"                 \
    "    if (Devices.get_info(i).name == name) return i;\n"            \
    "  throw 'no device ' + name;\n"                                   \
    "}\n"

#pragma once

#include <QString>

namespace mko::core {

// The folder for files that programs of this user share while they run (instrument
// locks): XDG_RUNTIME_DIR when it is this user's own folder closed to others, else the
// private temporary folder. Empty when neither is usable.
QString user_runtime_folder();

} // namespace mko::core

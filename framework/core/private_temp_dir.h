#pragma once

#include <QString>

namespace mko::core {

// "tavrin-<uid>" in the system temporary folder, created with mode 0700, for files that
// other users must neither plant nor read (the default log and the like).
// Empty when the name is taken by something that is not this user's own folder
// (a link, a file, another user's folder).
QString private_temp_dir();

} // namespace mko::core

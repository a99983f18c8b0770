#pragma once

#include <QString>

namespace mko::io {

// An existing file that may not be written. A safe save renames a new file over the old
// one, which succeeds wherever the folder allows it, so saves check this first. A file
// marked read-only for everybody counts, also for a user whom the system would let write.
bool is_read_only_file(const QString& file_name);

} // namespace mko::io

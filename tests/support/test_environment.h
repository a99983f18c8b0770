#pragma once

#include <QString>

namespace fixture {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR
// at fresh folders inside one temporary folder that is removed at exit.
// Call before the QApplication exists.
void isolate_environment();

// The temporary folder that isolate_environment() made (empty before the call).
QString sandbox_root();

} // namespace fixture

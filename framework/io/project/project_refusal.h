#pragma once
// A value the reader refused in the project file, told with the file: the reader names the
// element, but whoever gets only the exception (the start-up, the device tree) would not
// say which file, nor which of its stored configurations, the user has to mend.

#include <QString>

#include <string>

namespace mko::io {

// Throws mko::io::exception "Файл проекта <file>: <reason>".
[[noreturn]] void refuse_in_project(const QString& file, const std::string& reason);

// Throws mko::io::exception "Файл проекта <file>, конфигурация <key>: <reason>"; the key is
// the stored configuration's "id" as the file holds it.
[[noreturn]] void refuse_in_stored_config(const QString& file, const std::string& key, const std::string& reason);

} // namespace mko::io

#pragma once
// A value the reader refused in the project file, told with the file: the reader names the
// element, but whoever gets only the exception (the start-up, the device tree) would not
// say which file, nor which of its stored configurations, the user has to mend.

#include <QString>

#include <string>

namespace mko::io {

// Called inside a catch: throws the error being handled again, its text after "Файл проекта
// <file>: ", or after "Файл проекта <file>, конфигурация <key>: " when `config_key` (the
// stored configuration's "id" as the file holds it) is given. A persistence error keeps its
// type; any other standard error becomes a persistence error with that text.
[[noreturn]] void rethrow_in_project(const QString& file, const std::string& config_key = std::string());

} // namespace mko::io

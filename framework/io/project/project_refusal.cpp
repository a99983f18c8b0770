/*
 * Puts the project file's name, and the configuration's key when given, before the text of the
 * exception being handled.
 */
#include "framework/io/project/project_refusal.h"

#include "framework/core/base/text.h"
#include "framework/io/exceptions.h"

#include <QDir>

namespace mko::io {

void rethrow_in_project(const QString& file, const std::string& config_key)
{
    std::string place = cp1251("Файл проекта ") + to_std_string(QDir::toNativeSeparators(file));
    if (!config_key.empty())
        place += cp1251(", конфигурация ") + config_key;
    place += ": ";
    try {
        throw;
    } catch (exception& error) {
        error.set_place(place);
        // Passes on the same object, whereas "throw error" would cut a derived one down to its
        // base.
        throw;
    } catch (const std::exception& error) {
        throw exception(place + error.what());
    }
}

} // namespace mko::io

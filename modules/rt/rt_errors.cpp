/*
 * Builds the exception's text once in a static string, so the returned pointer stays valid.
 */
#include "modules/rt/rt_errors.h"

#include "framework/core/base/text.h"

#include <string>

namespace mko {

invalid_confno::~invalid_confno() = default;

const char* invalid_confno::what() const noexcept
{
    static const std::string text = cp1251("Неверный номер конфигурации.");
    return text.c_str();
}

} // namespace mko

/*
 * Looks up a setting by its standard-string key, testing for the key first so that a stored empty
 * value does not become the default.
 */
#include "framework/core/MKOSettings.h"

#include "framework/core/base/text.h"

namespace mko::core {

std::string MKOSettings::get_string(const std::string& key, const std::string& default_value) const
{
    const QString name = to_qstring(key);
    if (!contains(name))
        return default_value;
    return to_std_string(value(name).toString());
}

} // namespace mko::core

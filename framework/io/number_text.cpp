#include "framework/io/number_text.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace mko::io {

namespace {

// Switches this thread to the "C" numeric locale while it lives.
class CNumericLocale {
public:
    CNumericLocale()
    {
        static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
        previous_ = c_locale ? uselocale(c_locale) : locale_t(0);
    }
    ~CNumericLocale()
    {
        if (previous_)
            uselocale(previous_);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t previous_;
};

// Formats are the program's own constants, never outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

constexpr int text_buffer_size = 40;

} // namespace

std::string format_int(const char* format, int value)
{
    char buffer[text_buffer_size] = {};
    std::snprintf(buffer, sizeof buffer, format ? format : "%d", value);
    return buffer;
}

int parse_int(const char* format, const std::string& text)
{
    int value = 0;
    if (std::sscanf(text.c_str(), format ? format : "%d", &value) != 1)
        return 0;
    return value;
}

std::string format_double(const char* format, double value)
{
    CNumericLocale c_locale;
    char buffer[text_buffer_size] = {};
    std::snprintf(buffer, sizeof buffer, format ? format : "%lf", value);
    return buffer;
}

double parse_double(const char* format, const std::string& text)
{
    CNumericLocale c_locale;
    double value = 0.0;
    if (std::sscanf(text.c_str(), format ? format : "%lf", &value) != 1)
        return 0.0;
    return value;
}

#pragma GCC diagnostic pop

} // namespace mko::io

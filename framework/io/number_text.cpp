#include "framework/io/number_text.h"

#include "framework/io/exceptions.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

bool is_blank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

bool is_space_at(const std::string& text, size_t at)
{
    return at < text.size() && std::isspace(static_cast<unsigned char>(text[at]));
}

size_t skip_space(const std::string& text, size_t at)
{
    while (is_space_at(text, at))
        ++at;
    return at;
}

// Whether the number read up to `end` is the whole text: only white space follows it.
// "28G3" is no number 28, and "12 34" no number 12.
bool ends_the_text(const std::string& text, size_t end)
{
    return end > 0 && skip_space(text, end) >= text.size();
}

} // namespace

std::string format_int(const char* format, int value)
{
    char buffer[text_buffer_size] = {};
    std::snprintf(buffer, sizeof buffer, format ? format : "%d", value);
    return buffer;
}

namespace {

// How the format's integer conversion reads digits: base 10 for "%d" and "%u", 16 for "%x"
// and "%X", 8 for "%o", 0 (by prefix) for "%i"; whether it is signed.
struct Conversion {
    int base = 10;
    bool is_signed = true;
};

Conversion conversion_of(const char* format)
{
    const std::string text = format ? format : "%d";
    size_t at = text.find('%');
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == '%')
        at = text.find('%', at + 2);
    if (at == std::string::npos)
        return {};
    size_t c = at + 1;
    while (c < text.size() && std::string("-+ #0123456789hljzt").find(text[c]) != std::string::npos)
        ++c;
    switch (c < text.size() ? text[c] : 'd') {
    case 'i':
        return {0, true};
    case 'u':
        return {10, false};
    case 'x':
    case 'X':
        return {16, false};
    case 'o':
        return {8, false};
    default:
        return {};
    }
}

int digit_in_base(char c, int base)
{
    int value = 99;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        value = (c | 0x20) - 'a' + 10;
    return value < base ? value : -1;
}

} // namespace

long long parse_integer(const char* format, const std::string& text)
{
    if (is_blank(text))
        return 0;
    // The sign, prefix and digits that scanf's conversion takes, read whole: scanf itself
    // would clamp a longer number at the limit of its type without a word.
    const Conversion conversion = conversion_of(format);
    size_t at = skip_space(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int base = conversion.base;
    const bool hex_prefix = at + 2 < text.size() && text[at] == '0' && (text[at + 1] | 0x20) == 'x' &&
                            digit_in_base(text[at + 2], 16) >= 0;
    if ((base == 16 || base == 0) && hex_prefix) {
        at += 2;
        base = 16;
    } else if (base == 0) {
        base = at < text.size() && text[at] == '0' ? 8 : 10;
    }
    const size_t digits = at;
    constexpr unsigned long long kBeyond32Bits = 1ULL << 32;
    unsigned long long magnitude = 0;
    for (int digit; at < text.size() && (digit = digit_in_base(text[at], base)) >= 0; ++at)
        magnitude = std::min(magnitude * unsigned(base) + unsigned(digit), kBeyond32Bits);
    if (at == digits || !ends_the_text(text, at))
        throw bad_value(std::string(), text);
    if (magnitude > (negative ? 1ULL << 31 : UINT32_MAX))
        throw number_out_of_range(text);
    return negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
}

bool is_unsigned_conversion(const char* format)
{
    return !conversion_of(format).is_signed;
}

int parse_int(const char* format, const std::string& text)
{
    // A negative number passes as its 32 bits ("-1" read with "%X" is FFFFFFFF, as scanf
    // has it); a signed conversion reads no number above 2147483647.
    const long long value = parse_integer(format, text);
    if (!is_unsigned_conversion(format) && value > INT32_MAX)
        throw number_out_of_range(text);
    return int(uint32_t(value));
}

std::string trimmed_word(const std::string& text)
{
    const size_t first = skip_space(text, 0);
    size_t end = text.size();
    while (end > first && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(first, end - first);
}

bool is_word_format(const char* format)
{
    return format && std::strcmp(format, "%04X") == 0;
}

int parse_word(const std::string& text)
{
    // The white space, sign and prefix that scanf's "%X" takes before the digits.
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    const auto is_digit = [&](size_t i) { return i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); };
    if (is_digit(at + 2) && (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0))
        at += 2;
    // No digit (an empty element included) names no word, and neither does a text that
    // goes on after its digits: sent as 0, or as its first digits, it would be another
    // command on the bus.
    if (!is_digit(at))
        throw bad_value(std::string(), text);
    unsigned long value = 0;
    for (; is_digit(at); ++at) {
        const char c = text[at];
        value = value * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (value > 0xFFFF)
            throw number_out_of_range(text);
    }
    if (!ends_the_text(text, at))
        throw bad_value(std::string(), text);
    if (negative && value != 0)
        throw number_out_of_range(text);
    return int(value);
}

std::string format_double(const char* format, double value)
{
    CNumericLocale c_locale;
    const char* used = format ? format : "%lf";
    char buffer[text_buffer_size] = {};
    const int length = std::snprintf(buffer, sizeof buffer, used, value);
    if (length < int(sizeof buffer))
        return length < 0 ? std::string() : std::string(buffer, size_t(length));
    std::string text(size_t(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), used, value);
    text.resize(size_t(length));
    return text;
}

double parse_double(const char* format, const std::string& text)
{
    if (is_blank(text))
        return 0.0;
    CNumericLocale c_locale;
    double value = 0.0;
    int read = 0;
    const std::string whole = std::string(format ? format : "%lf") + "%n";
    if (std::sscanf(text.c_str(), whole.c_str(), &value, &read) != 1 || !ends_the_text(text, size_t(read)))
        throw bad_value(std::string(), text);
    // A number beyond the largest double reads as infinity: refused, unless the text says so.
    if (std::isinf(value) && text.find_first_of("iI") == std::string::npos)
        throw number_out_of_range(text);
    return value;
}

#pragma GCC diagnostic pop

} // namespace mko::io

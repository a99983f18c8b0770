#include "framework/io/number_text.h"

#include "framework/io/exceptions.h"

#include <algorithm>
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

// Whether the number read up to `end` is the whole item: the text ends there or a blank
// follows. "28G3" is no number 28, and "1\n2" in a sequence is the item 1 (items are
// separated by blanks only, and what follows a line break in one is not read).
bool ends_a_number(const std::string& text, size_t end)
{
    return end > 0 && (end >= text.size() || std::isspace(static_cast<unsigned char>(text[end])));
}

} // namespace

std::string format_int(const char* format, int value)
{
    char buffer[text_buffer_size] = {};
    std::snprintf(buffer, sizeof buffer, format ? format : "%d", value);
    return buffer;
}

namespace {

// The format with its integer conversion widened to 64 bits ("%04X" becomes "%04llX"), so
// that scanning never overflows; `is_signed` tells how the conversion reads its digits.
std::string widened_format(const char* format, bool& is_signed)
{
    const std::string text = format ? format : "%d";
    size_t at = text.find('%');
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == '%')
        at = text.find('%', at + 2);
    if (at == std::string::npos)
        return text;
    size_t end = at + 1;
    while (end < text.size() && std::string("-+ #0123456789").find(text[end]) != std::string::npos)
        ++end;
    size_t conversion = end;
    while (conversion < text.size() && (text[conversion] == 'h' || text[conversion] == 'l'))
        ++conversion;
    if (conversion >= text.size() || std::string("diouxX").find(text[conversion]) == std::string::npos)
        return text;
    is_signed = text[conversion] == 'd' || text[conversion] == 'i';
    return text.substr(0, end) + "ll" + text.substr(conversion);
}

} // namespace

int parse_int(const char* format, const std::string& text)
{
    if (is_blank(text))
        return 0;
    // A number beyond 32 bits is clamped to the nearest 32-bit value, as a reader of
    // longer numbers would; an unsigned conversion keeps its 32-bit wrap for small
    // negative texts ("-1" read with "%X" is 0xFFFFFFFF).
    bool is_signed = true;
    const std::string wide = widened_format(format, is_signed) + "%n";
    int read = 0;
    if (is_signed) {
        long long value = 0;
        if (std::sscanf(text.c_str(), wide.c_str(), &value, &read) != 1 || !ends_a_number(text, size_t(read)))
            throw bad_value(std::string(), text);
        return int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    }
    unsigned long long value = 0;
    if (std::sscanf(text.c_str(), wide.c_str(), &value, &read) != 1 || !ends_a_number(text, size_t(read)))
        throw bad_value(std::string(), text);
    if (value <= UINT32_MAX)
        return int(uint32_t(value));
    const long long negative = static_cast<long long>(value);
    if (negative < 0 && negative >= INT32_MIN)
        return int(negative);
    return int(uint32_t(UINT32_MAX));
}

bool is_word_format(const char* format)
{
    return format && std::strcmp(format, "%04X") == 0;
}

int parse_word(const std::string& text)
{
    // The blanks, sign and prefix that scanf's "%X" takes before the digits.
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
            throw bad_value(std::string(), text);
    }
    if (!ends_a_number(text, at))
        throw bad_value(std::string(), text);
    if (negative && value != 0)
        throw bad_value(std::string(), text);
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
    if (std::sscanf(text.c_str(), whole.c_str(), &value, &read) != 1 || !ends_a_number(text, size_t(read)))
        throw bad_value(std::string(), text);
    return value;
}

#pragma GCC diagnostic pop

} // namespace mko::io

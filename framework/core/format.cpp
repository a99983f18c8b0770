#include "framework/core/format.h"

#include <cstdio>

void vformat_at(std::string& text, size_t position, const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        text.resize(position);
        return;
    }
    text.resize(position + size_t(length) + 1);
    std::vsnprintf(&text[position], size_t(length) + 1, format, args);
    text.resize(position + size_t(length));
}

std::string& assign_format(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vformat_at(text, 0, format, args);
    va_end(args);
    return text;
}

std::string& append_format(std::string& text, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vformat_at(text, text.size(), format, args);
    va_end(args);
    return text;
}

std::string format_string(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    vformat_at(text, 0, format, args);
    va_end(args);
    return text;
}

std::string size_to_string(long long n)
{
    if (n == 0)
        return "0";
    const char* suffix = "";
    if (n % 1024 == 0) {
        n >>= 10;
        suffix = "K";
        if (n % 1024 == 0) {
            n >>= 10;
            suffix = "M";
        }
    }
    return std::to_string(n) + suffix;
}

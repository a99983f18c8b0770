#pragma once
// printf expansions into standard strings.

#include <cstdarg>
#include <string>

// Writes the expansion into `text` from `position` on; the string ends right after it.
void vformat_at(std::string& text, size_t position, const char* format, va_list args);
std::string& assign_format(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string& append_format(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "0", "1K", "1536", "1M", "1024M": one or two steps of 1024, only for exact multiples.
std::string size_to_string(long long n);

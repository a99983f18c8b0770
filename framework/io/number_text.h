#pragma once
// printf/scanf-style number texts that never depend on the process locale: a Russian
// locale must not turn "1.5" into "1,5" in a saved file, nor refuse to read "1.5".

#include <string>

namespace mko::io {

// The value passed as a 32-bit integer through the format ("%d" when null).
std::string format_int(const char* format, int value);
// 0 when the text does not parse; a number beyond 32 bits is clamped.
int parse_int(const char* format, const std::string& text);

// Bus words: the format "%04X", four upper-case hexadecimal digits.
bool is_word_format(const char* format);
// A bus word's text: all its hexadecimal digits (after blanks, an optional sign and "0x"),
// 0 when it does not start with one. A number beyond FFFF, or below 0, throws bad_value
// without the element: no 16-bit word has that text.
int parse_word(const std::string& text);

// The whole text, however long the format makes it ("%lf" of 1e308 has 316 characters).
std::string format_double(const char* format, double value);
double parse_double(const char* format, const std::string& text);

} // namespace mko::io

#pragma once
// printf/scanf-style number texts that never depend on the process locale: a Russian
// locale must not turn "1.5" into "1,5" in a saved file, nor refuse to read "1.5".

#include <string>

namespace mko::io {

// A text read as a number is refused (bad_value without the element) unless the number is
// all of it, white space before and after aside: a field that reads "many", "28G3" or
// "12 34" would otherwise hold 0, 28 or 12, which the file never named. An empty (or blank)
// text is 0, as files of earlier programs leave optional numbers empty; a bus word is never
// optional.

// The value passed as a 32-bit integer through the format ("%d" when null).
std::string format_int(const char* format, int value);
// The number a text names through the format's conversion ("%d" when null): refused
// (number_out_of_range) beyond -2147483648..4294967295, what passes through 32 bits in its
// signed or its unsigned form; never clamped or cut, or the field would hold another number
// than the file names.
long long parse_integer(const char* format, const std::string& text);
// Whether the format's conversion reads unsigned numbers ("%X", "%u").
bool is_unsigned_conversion(const char* format);
// The 32 bits of parse_integer(): a signed conversion ("%d") refuses a number above
// 2147483647; a negative one passes as its 32 bits ("-1" read with "%X" is FFFFFFFF).
int parse_int(const char* format, const std::string& text);

// The text without the white space before and after it: a word (a bool's, an enumeration's
// name) written by hand on lines of its own is the same word.
std::string trimmed_word(const std::string& text);

// Bus words: the format "%04X", four upper-case hexadecimal digits.
bool is_word_format(const char* format);
// A bus word's text: all its hexadecimal digits (after white space, an optional sign and "0x").
// A text without a digit, a number beyond FFFF, or below 0, throws bad_value: no 16-bit
// word has that text.
int parse_word(const std::string& text);

// The whole text, however long the format makes it ("%lf" of 1e308 has 316 characters).
std::string format_double(const char* format, double value);
double parse_double(const char* format, const std::string& text);

} // namespace mko::io

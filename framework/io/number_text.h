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
// The 32 bits a text names through the format's conversion: a signed one ("%d") reads
// -2147483648..2147483647, an unsigned one ("%X", "%u") 0..FFFFFFFF and, as scanf does, a
// negative number down to -2147483648. A number beyond that is refused, never clamped or
// cut: the field would hold another number than the file names.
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

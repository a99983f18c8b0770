#pragma once
// printf/scanf-style number texts that never depend on the process locale: a Russian
// locale must not turn "1.5" into "1,5" in a saved file, nor refuse to read "1.5".

#include <string>

namespace mko::io {

// The value passed as a 32-bit integer through the format ("%d" when null).
std::string format_int(const char* format, int value);
// 0 when the text does not parse; a number beyond 32 bits is clamped.
int parse_int(const char* format, const std::string& text);

std::string format_double(const char* format, double value);
double parse_double(const char* format, const std::string& text);

} // namespace mko::io

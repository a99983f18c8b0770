#pragma once
// Texts for failures of the adapter library, and the exception that carries them.

#include <exception>
#include <string>

namespace msp {

// The name of a library error code ("INTERNAL_ACCESS_ERROR", a Russian text for a few),
// empty when the code has none. Code 4 is an operating-system failure: its name is the
// system's text for `system_error` (for the thread's errno when 0).
std::string error_name(int code, int system_error = 0);

// "<context>MSP: [<code>] <name>", or "... неизвестная ошибка varnix2" for a code without a name.
std::string error_message(int code, const char* context_format, ...) __attribute__((format(printf, 2, 3)));

// A short text for message boxes, without context and number.
std::string error_text(int code);

class rtl_error : public std::exception {
public:
    rtl_error(int code, const char* context_format, ...) __attribute__((format(printf, 3, 4)));
    const char* what() const noexcept override { return text_.c_str(); }
    int code() const { return code_; }

private:
    std::string text_;
    int code_;
};

} // namespace msp

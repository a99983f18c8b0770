/*
 * Turns adapter-library error codes into readable text. One table serves both the names inside
 * full messages and the short texts for message boxes. error_message and the rtl_error constructor
 * collect their variable arguments and pass them to vmessage, which joins context, number and
 * name. Code 4 takes its text from errno, so it has to be described before another call on the
 * same thread changes errno.
 */
#include "framework/core/msp_error.h"

#include "framework/core/base/text.h"
#include "framework/core/format.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>

namespace msp {

namespace {

constexpr int kSystemError = 4;

const std::map<int, std::string>& error_names()
{
    // The numbering has gaps, 18 and 19 for example, so every lookup must allow for a code that is
    // not found. Texts with Russian letters pass through cp1251 to match the 8-bit strings they
    // are joined with.
    static const std::map<int, std::string> names = {
        {0, "NOERROR"},
        {1, cp1251("внутренняя ошибка(невалидный дескриптор устройства)")},
        {2, "INVALID_PARAMETER"},
        {3, "NOT_INITIALIZED"},
        {4, "SYSTEM_ERROR"},
        {5, cp1251("Устройство занято другим приложением")},
        {6, "INTERNAL_ACCESS_ERROR"},
        {7, "NO_HOST_MEMORY"},
        {8, "ADDRESS_OUT_OF_RAM"},
        {9, "IRQ_BUSY"},
        {10, "IRQ_CANCELLED"},
        {11, "INTERNAL_INTEGRITY_ERROR"},
        {12, "MISSING_DELAY_FUNC"},
        {13, "UNSUPPORTED_FUNCTION"},
        {14, "UNKNOWN_DEVICE_TYPE"},
        {15, "UNSUPPORTED_DRIVER_TYPE"},
        {16, "UNSUPPORTED_BUS_TYPE"},
        {17, "DRIVER_NOT_FOUND"},
        {20, cp1251("Недостаточно свободной памяти")},
        {21, "INVALID_RAM_HANDLE"},
        {22, "ILLEGAL_HANDLE_TYPE"},
        {23, "HANDLE_OUT_OF_SCOPE"},
        {24, "HANDLE_IN_USE"},
        {25, "ADDRESS_OUT_OF_OBJECT"},
        {30, "INVALID_FLAG"},
        {31, "INVALID_VREG"},
        {32, "UNSUPPORTED_MODE"},
        {33, "MODE_NOT_SELECTED"},
        {34, "INCOMPATIBLE_MODE"},
        {35, "INCOMPATIBLE_CONFIGURATION"},
        {36, "FRAM_NOT_RESERVED"},
        {40, "INCOMPATIBLE_STACK/FRAME"},
        {41, "NOT_LOADED"},
        {42, "INDEX_OUT_OF_RANGE"},
        {43, "NO_NEXT_MESSAGE"},
        {44, "MESSAGE_IN_PROGRESS"},
        {50, "INVALID_MESSAGE_FORMAT"},
        {51, "MESSAGE_FIELD_NOT_EXISTS"},
        {52, "FRAME_EXCEEDS_SIZE_LIMIT"},
        {60, "INCOMPATIBLE_BUFFER"},
        {61, "BUFFER_NOT_CONNECTED"},
        {62, "BUFFER_BUSY_SAFE"},
        {63, "BUFFER_BUSY_UNSAFE"},
        {64, "STREAM_DISABLED"},
        {65, "STREAM_IN_USE"},
        {66, "STREAM_CORRUPTED"},
        {67, "ILLEGAL_COMMAND_WORD"},
        {68, "NOT_MODE_CODE"},
        {70, "TOO_MANY_FRAMES"},
        {71, "INVALID_MESSAGE_HANDLE"},
        {72, "INVALID_FRAME_HANDLE"},
        {80, "ANSWER_NOT_MATCH"},
        {81, "ANSWER_MISSING_WORDS"},
        {82, "ANSWER_EXTRA_WORDS"},
        {83, "INVALID_MESSAGE"},
        {84, "ANSWER_ERROR"},
        {85, "ANSWER_ANOTHER_CHANNEL"},
        {90, "INTERNAL_ALGORITHM"},
        {100, "EMPTY_FRAME"},
        {101, "OVERLOAD_BUFFERS"},
        {102, "INVALID_REQUEST"},
        {200, "USB_EXCHANGE"},
        {201, "USB_NOT_SUPPORT"},
        {202, "USB_ACCESS"},
        {203, "USB_FTDI_ERROR"},
        {204, "USB_RESPONSE_TIMEOUT"},
        {205, "USB_RESPONSE_FAILURE"},
        {210, "DEVICES_NOT_FOUND"},
        {300, "DEVICE_NOT_SUPPORTED_CASH"},
        {301, "CASH_DEVICE_TABLE_OVERLOAD"},
        {302, "DEVICE_NOT_INTO_CASH"},
        {303, "CASH_INCORRECT_CALL_FUNCTION"},
    };
    return names;
}

// The system's text for an errno value, in the program's 8-bit code page.
std::string system_error_text(int system_error)
{
    // strerror answers in the system's local encoding, so the text goes through QString to reach
    // the program's code page.
    const char* text = std::strerror(system_error);
    return text ? to_std_string(QString::fromLocal8Bit(text)) : std::string();
}

// Code 13 with the context "Startup: " gives "Startup: MSP: [13] UNSUPPORTED_FUNCTION". The
// context supplies its own trailing separator, since none is added before "MSP". The caller that
// started `args` also ends it.
std::string vmessage(int code, const char* context_format, va_list args)
{
    std::string text;
    vformat_at(text, 0, context_format, args);
    append_format(text, "MSP: [%d]", code);
    // The 0 makes error_name read errno when the code is 4.
    const std::string name = error_name(code, 0);
    if (name.empty())
        text += cp1251(" неизвестная ошибка varnix2");
    else
        text += ' ' + name;
    return text;
}

} // namespace

std::string error_name(int code, int system_error)
{
    // A negative code counts as having no name, so vmessage adds its unknown-error text.
    if (code < 0)
        return std::string();
    if (code == kSystemError) {
        // A nonzero system_error takes precedence, which lets a caller save errno early and
        // describe it later.
        const std::string text = system_error_text(system_error != 0 ? system_error : errno);
        // With no system text, code 4 falls through to the table and is named "SYSTEM_ERROR".
        if (!text.empty())
            return text;
    }
    const auto found = error_names().find(code);
    return found == error_names().end() ? std::string() : found->second;
}

std::string error_message(int code, const char* context_format, ...)
{
    va_list args;
    va_start(args, context_format);
    std::string text = vmessage(code, context_format, args);
    va_end(args);
    return text;
}

std::string error_text(int code)
{
    // Unlike error_name, this branch puts a prefix before the system's text and does not fall back
    // to the table. For other codes a miss gives a general text, so the result is not empty even
    // for 18 or -1.
    if (code == kSystemError)
        return cp1251("Системная ошибка: ") + system_error_text(errno);
    const auto found = error_names().find(code);
    return found == error_names().end() ? cp1251("Неизвестная ошибка varnix2") : found->second;
}

rtl_error::rtl_error(int code, const char* context_format, ...) : code_(code)
{
    va_list args;
    va_start(args, context_format);
    // The text is composed while the exception is being built, so what() only returns a stored
    // string and later changes of errno do not affect it.
    text_ = vmessage(code, context_format, args);
    va_end(args);
}

} // namespace msp

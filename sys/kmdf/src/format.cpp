// printf-style formatting with the kernel's conventions: "l" is 32 bits (ULONG), "ll" and
// "I64" are 64 bits, "%wZ" prints a counted wide string, "%ws"/"%S" a terminated one.

#include "sys/kmdf/ntstrsafe.h"
#include "sys/kmdf/src/machine.h"

#include <cstdio>

namespace kmdf {

// Each byte passes through unsigned char first, so 0xE9 becomes U+00E9 instead of a sign-extended
// 0xFFE9. Bytes map one to one to code units, without UTF-8 decoding, and a null pointer gives an
// empty string.
std::u16string widen(const char* text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out += char16_t(static_cast<unsigned char>(*text));
    return out;
}

std::string toUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The ++i consumes the second half, so the loop does not encode it
            // again.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three-byte form, four bits and then two groups of six: U+20AC gives E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Walks the format once and takes the arguments from args in order, so the parsed length must
// match what the caller passed. Afterwards the caller may do nothing with its args but va_end.
std::u16string formatKernel(const std::u16string& format, va_list args)
{
    std::u16string out;
    size_t i = 0;
    while (i < format.size()) {
        char16_t c = format[i++];
        if (c != u'%') {
            out += c;
            continue;
        }
        // flags, width and precision go to snprintf as they stand
        std::string spec = "%";
        while (i < format.size() && std::u16string(u"-+ #0").find(format[i]) != std::u16string::npos)
            spec += char(format[i++]);
        while (i < format.size() && ((format[i] >= u'0' && format[i] <= u'9') || format[i] == u'.'))
            spec += char(format[i++]);
        enum { Int, Long64, Size, Wide } length = Int;
        // The longer prefixes are tested first: otherwise I64 would match as a plain I, ll as a
        // single l, and the rest would be read as the conversion. An i equal to format.size() is
        // allowed in compare and simply does not match.
        if (format.compare(i, 3, u"I64") == 0) {
            length = Long64;
            i += 3;
        } else if (format.compare(i, 2, u"ll") == 0) {
            length = Long64;
            i += 2;
        } else if (i < format.size() && (format[i] == u'l' || format[i] == u'h')) {
            ++i;  // ULONG and USHORT both arrive as 32-bit arguments
        } else if (i < format.size() && (format[i] == u'z' || format[i] == u'I')) {
            length = Size;
            ++i;
        } else if (i < format.size() && format[i] == u'w') {
            length = Wide;
            ++i;
        }
        // A format that ends inside a specifier stops here and prints nothing for it.
        if (i >= format.size())
            break;
        char16_t conversion = format[i++];
        char piece[128];
        switch (conversion) {
        case u'%':
            out += u'%';
            break;
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            if (length == Long64 || length == Size) {
                // Kernel prefixes are replaced by the host's own: %08I64x reaches snprintf as
                // %08llx.
                std::string s = spec + "ll" + char(conversion);
                std::snprintf(piece, sizeof piece, s.c_str(), va_arg(args, long long));
            } else {
                std::string s = spec + char(conversion);
                std::snprintf(piece, sizeof piece, s.c_str(), va_arg(args, int));
            }
            out += widen(piece);
            break;
        }
        case u'p':
            std::snprintf(piece, sizeof piece, "%p", va_arg(args, void*));
            out += widen(piece);
            break;
        case u'c':
            out += char16_t(va_arg(args, int));
            break;
        case u'Z': {
            auto* text = va_arg(args, PCUNICODE_STRING);
            if (text && text->Buffer)
                out.append(text->Buffer, text->Length / sizeof(WCHAR));
            else
                out += u"(null)";
            break;
        }
        case u'S':
        case u's':
            if (conversion == u'S' || length == Wide) {
                auto* text = va_arg(args, PCWSTR);
                out += text ? std::u16string(text) : u"(null)";
            } else {
                auto* text = va_arg(args, const char*);
                out += text ? widen(text) : u"(null)";
            }
            break;
        default:
            // An unknown conversion is echoed with its percent sign and takes no argument.
            out += u'%';
            out += conversion;
        }
    }
    return out;
}

}  // namespace kmdf

// The narrow format is widened so that one formatter serves both string kinds, then the result is
// logged as UTF-8. Without an installed machine the text is dropped, because machine() would
// abort.
ULONG DbgPrint(PCSTR format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = kmdf::toUtf8(kmdf::formatKernel(kmdf::widen(format), args));
    va_end(args);
    if (kmdf::hasMachine())
        kmdf::machine().appendLog(text);
    return STATUS_SUCCESS;
}

NTSTATUS RtlStringCbPrintfW(PWSTR dest, size_t cbDest, PCWSTR format, ...)
{
    const size_t capacity = cbDest / sizeof(WCHAR);
    if (!dest || capacity == 0 || capacity > 0x7FFFFFFF)
        return STATUS_INVALID_PARAMETER;
    va_list args;
    va_start(args, format);
    std::u16string text = kmdf::formatKernel(format, args);
    va_end(args);
    // One unit is kept for the terminator. With cbDest 10 the capacity is 5: four characters fit
    // and succeed, while six are cut to four and give STATUS_BUFFER_OVERFLOW, still terminated.
    const size_t kept = text.size() < capacity ? text.size() : capacity - 1;
    text.copy(dest, kept);
    dest[kept] = 0;
    return kept == text.size() ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}

// Points at the source without copying it, so the source must outlive the destination. Lengths are
// in bytes: u"abc" gives Length 6 and MaximumLength 8, and a null source gives 0 for both.
VOID RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source)
{
    size_t length = 0;
    while (source && source[length])
        ++length;
    destination->Buffer = const_cast<PWSTR>(source);
    destination->Length = USHORT(length * sizeof(WCHAR));
    destination->MaximumLength = source ? USHORT((length + 1) * sizeof(WCHAR)) : 0;
}

#pragma once
// Bounded wide-string formatting, as the kernel's safe-string library offers it.

#include "sys/kmdf/ntddk.h"

// Formats into a buffer of cbDest bytes, always terminated. A result that does not fit is
// cut to the buffer and reported as STATUS_BUFFER_OVERFLOW. Conversions: %u %d %x %lu %ld
// %lx %s (narrow) %ws (wide) and %%.
NTSTATUS RtlStringCbPrintfW(PWSTR dest, size_t cbDest, PCWSTR format, ...);

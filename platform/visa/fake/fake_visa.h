#pragma once
// The control functions of the fake VISA library. A test loads the same library file
// with QLibrary (so it shares the fake's state with the code under test), scripts what
// the next resource search finds and how each step answers, and reads back what was
// called and what is still open.

#include "platform/visa/visa_types.h"

extern "C" {

// Forgets the script and the counters: every step succeeds and the search finds nothing.
using FakeVisaResetFn = void (*)();
// Status of viOpenDefaultRM and of viFindRsrc.
using FakeVisaSetStatusFn = void (*)(ViStatus status);
// Appends a resource to the search result. `fetch_status` is what viFindNext answers when
// it would hand out this resource (unused for the first); `open_status` is what viOpen
// answers for it. Attribute values are the 16-bit values the instrument reports.
using FakeVisaAddResourceFn = void (*)(const char* name, ViUInt16 slot, ViUInt16 mainframe,
                                       ViUInt16 model_code, ViUInt16 manufacturer,
                                       ViStatus fetch_status, ViStatus open_status);
// How often an entry point (by its VISA name) was called since the last reset.
using FakeVisaCallsFn = int (*)(const char* entry_point);
// Sessions and find lists opened and not closed yet.
using FakeVisaOpenObjectsFn = int (*)();
// The expression of the last viFindRsrc ("" before any).
using FakeVisaLastExpressionFn = const char* (*)();

} // extern "C"

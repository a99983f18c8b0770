#pragma once
// The part of the VISA C interface that instrument discovery uses, declared from the
// published standard's description (types, attribute numbers, entry-point signatures).

#include <cstdint>

extern "C" {

using ViStatus = std::int32_t;    // below 0: failure
using ViUInt32 = std::uint32_t;
using ViUInt16 = std::uint16_t;
using ViObject = ViUInt32;
using ViSession = ViObject;
using ViFindList = ViObject;
using ViAttr = ViUInt32;
using ViAccessMode = ViUInt32;
using ViBusAddress = std::uint64_t;
using ViChar = char;

// Resource names and status texts come back in caller buffers of this size.
constexpr int kViFindBufLen = 256;

constexpr ViStatus kViSuccess = 0;
constexpr ViAccessMode kViNoLock = 0;

// Attributes of a VXI instrument session.
constexpr ViAttr kViAttrMainframeLa = 0x3FFF0070u;
constexpr ViAttr kViAttrManfId = 0x3FFF00D9u;
constexpr ViAttr kViAttrModelCode = 0x3FFF00DFu;
constexpr ViAttr kViAttrSlot = 0x3FFF00E8u;

using ViOpenDefaultRMFn = ViStatus (*)(ViSession* resource_manager);
using ViFindRsrcFn = ViStatus (*)(ViSession resource_manager, const ViChar* expression,
                                  ViFindList* find_list, ViUInt32* count, ViChar* first_name);
using ViFindNextFn = ViStatus (*)(ViFindList find_list, ViChar* next_name);
using ViOpenFn = ViStatus (*)(ViSession resource_manager, const ViChar* name, ViAccessMode mode,
                              ViUInt32 timeout, ViSession* instrument);
using ViCloseFn = ViStatus (*)(ViObject object);
using ViGetAttributeFn = ViStatus (*)(ViObject object, ViAttr attribute, void* value);
using ViIn16Fn = ViStatus (*)(ViSession instrument, ViUInt16 space, ViBusAddress offset, ViUInt16* value);
using ViOut16Fn = ViStatus (*)(ViSession instrument, ViUInt16 space, ViBusAddress offset, ViUInt16 value);
using ViStatusDescFn = ViStatus (*)(ViObject object, ViStatus status, ViChar* description);

} // extern "C"

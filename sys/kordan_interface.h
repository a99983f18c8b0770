#pragma once
// What the KORDAN driver offers its client, the adapter library: the device interface, the
// device link and event names, the control codes and the 136-byte device record.

#include "sys/kmdf/ntddk.h"

#include <cstddef>

// {F47700DB-ECF9-4E5A-9A53-C384D8462944}
inline constexpr GUID GUID_DEVINTERFACE_KORDAN = {0xF47700DB, 0xECF9, 0x4E5A,
                                                  {0x9A, 0x53, 0xC3, 0x84, 0xD8, 0x46, 0x29, 0x44}};

#define KORDAN_LINK_FORMAT u"\\DosDevices\\kordan%u"
#define KORDAN_EVENT_FORMAT u"\\BaseNamedObjects\\KORDAN%u_INTR"

#define FILE_DEVICE_UNKNOWN 0x00000022
#define METHOD_OUT_DIRECT 2
#define FILE_ANY_ACCESS 0
#define CTL_CODE(deviceType, function, method, access) \
    (((deviceType) << 16) | ((access) << 14) | ((function) << 2) | (method))
#define KORDAN_CTL_CODE(function) CTL_CODE(FILE_DEVICE_UNKNOWN, function, METHOD_OUT_DIRECT, FILE_ANY_ACCESS)

#define KORDAN_IOCTL_GET_VERSION KORDAN_CTL_CODE(0x801)
#define KORDAN_IOCTL_GET_DEVICE_COUNT KORDAN_CTL_CODE(0x802)
#define KORDAN_IOCTL_GET_DEVICE_LIST KORDAN_CTL_CODE(0x803)
#define KORDAN_IOCTL_PULSE_EVENT KORDAN_CTL_CODE(0x806)
#define KORDAN_IOCTL_MAP_BAR KORDAN_CTL_CODE(0x807)
#define KORDAN_IOCTL_CWP_ID KORDAN_CTL_CODE(0x809)

#define KORDAN_INTERFACE_VERSION 1
#define KORDAN_MAX_BARS 5

// One adapter as a client sees it (little-endian). The kernel addresses of the windows are
// never given out: barVirt is always zero.
typedef struct _DEVICE_RECORD {
    USHORT VendID;
    USHORT DeviceID;
    USHORT SubVendID;
    USHORT SubSysID;
    ULONG InstanceId;  // bus << 16 | device << 11 | function << 8
    ULONG reserved1;
    ULONG64 ProcessId;  // of the regular open, 0 if none
    ULONG LType;
    USHORT barCount;
    USHORT reserved2;
    ULONG barPhys[KORDAN_MAX_BARS];
    ULONG reserved3;
    ULONG64 barVirt[KORDAN_MAX_BARS];
    ULONG barLen[KORDAN_MAX_BARS];
    USHORT IRQ;
    USHORT devNo;
    UCHAR reserved4[16];
} DEVICE_RECORD, *PDEVICE_RECORD;

static_assert(sizeof(DEVICE_RECORD) == 136, "the device record clients read is 136 bytes");
static_assert(offsetof(DEVICE_RECORD, DeviceID) == 0x02 && offsetof(DEVICE_RECORD, SubVendID) == 0x04 &&
                  offsetof(DEVICE_RECORD, SubSysID) == 0x06 && offsetof(DEVICE_RECORD, InstanceId) == 0x08,
              "identity fields");
static_assert(offsetof(DEVICE_RECORD, ProcessId) == 0x10 && offsetof(DEVICE_RECORD, LType) == 0x18 &&
                  offsetof(DEVICE_RECORD, barCount) == 0x1C,
              "owner and logic type");
static_assert(offsetof(DEVICE_RECORD, barPhys) == 0x20 && offsetof(DEVICE_RECORD, barVirt) == 0x38 &&
                  offsetof(DEVICE_RECORD, barLen) == 0x60,
              "windows");
static_assert(offsetof(DEVICE_RECORD, IRQ) == 0x74 && offsetof(DEVICE_RECORD, devNo) == 0x76 &&
                  offsetof(DEVICE_RECORD, reserved4) == 0x78,
              "interrupt line and device number");
